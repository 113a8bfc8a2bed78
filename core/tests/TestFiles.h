// Moved to the test-support library; kept until every test includes it there.
#pragma once
#include "testing/TestFiles.h"
