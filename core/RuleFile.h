// Reading a technology rule file (.RUL) into TechnologyRules and the layer
// table, and making the current one the start-up technology.
#pragma once
#include <cstdint>
#include <string>

#include "core/Layers.h"
#include "core/TechnologyRules.h"
#include "platform/DebugLog.h"
#include "platform/StatusMessage.h"

namespace quill {

// Integer values (rules, ROPT) beyond this many lambda are refused.
inline constexpr std::int32_t kMaxIntegerRule = 1000000;

// Reads the rule file at path. Missing, unreadable, empty or not text:
// nothing changes and the status says so; returns false. Unknown
// statements, values that are not numbers (0 used) and refused values go to
// the debug log; reading goes on.
bool loadRuleFile(TechnologyRules& tech, LayerTable& layers, const std::string& path, StatusMessage& status,
                  DebugLog& debug);

// Copies the rule file in force to "default.rul" in the working directory.
void setAsDefaultTechnology(const TechnologyRules& tech, StatusMessage& status);

// The technology name with its supplies, as the status bar's last panel shows it.
std::string technologyPanelText(const TechnologyRules& tech);

}  // namespace quill
