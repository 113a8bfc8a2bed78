// A build without Qt has no fonts or image files to draw with.
#include "app/cli/PictureFile.h"

namespace quill {

std::unique_ptr<Surface> makePictureSurface(int, int, Colour) { return nullptr; }
std::string writePicturePng(Surface&, const std::string&) { return picturesUnavailable(); }
std::string picturesUnavailable() { return "pictures need the program built with its windows (Qt)"; }

}  // namespace quill
