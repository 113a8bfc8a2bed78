// Pictures of the batch program: a surface that can be written as a PNG
// file. Built with Qt Gui (as render is); a build without Qt has no surface
// to offer and the commands say so.
#pragma once
#include <memory>
#include <string>

#include "platform/Surface.h"

namespace quill {

// a picture of this size cleared to fill, or null when the build has no pictures
std::unique_ptr<Surface> makePictureSurface(int width, int height, Colour fill = 0);
// Writes a surface from makePictureSurface as PNG, whole or not at all.
// Empty on success, else what went wrong.
std::string writePicturePng(Surface& surface, const std::string& path);
// why pictures are refused, empty when they are not
std::string picturesUnavailable();

}  // namespace quill
