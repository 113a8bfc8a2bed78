/*
 * Gives batch commands a Qt-backed picture surface and writes it to a PNG file. Before the first
 * surface is made, a process-wide QGuiApplication is created, because Qt fonts need one. Writing
 * first encodes the whole image into memory. Only then does SafeFileWriter open, write and commit
 * the file, so an encoding error leaves no file behind.
 */
#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <cstdlib>

#include "app/cli/PictureFile.h"
#include "app/cli/RenderPng.h"
#include "core/TextFile.h"
#include "platform/ui/QtSurface.h"

namespace quill {

namespace {
// Fonts need the application object; one per process, kept to the end.
void ensureGuiApplication() {
  if (QCoreApplication::instance()) return;
  // The platform override must be put into the environment before the application is built,
  // because QGuiApplication reads QT_QPA_PLATFORM when it is constructed.
  if (const char* p = renderPlatformOverride(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY")))
    ::setenv("QT_QPA_PLATFORM", p, 1);
  // argc and argv are static because QGuiApplication keeps references to them for its whole
  // lifetime. The application itself is never deleted.
  static int argc = 1;
  static char name[] = "quillmere-cli";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
}
}  // namespace

std::unique_ptr<Surface> makePictureSurface(int width, int height, Colour fill) {
  ensureGuiApplication();
  return std::make_unique<QtSurface>(width, height, fill);
}

std::string writePicturePng(Surface& surface, const std::string& path) {
  auto* qs = dynamic_cast<QtSurface*>(&surface);
  if (!qs) return "not a picture surface";
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!qs->image().save(&buffer, "PNG")) return "cannot encode \"" + path + "\"";
  SafeFileWriter f;
  // When open fails nothing is written, and failed() below still reports the error code.
  if (f.open(path)) {
    f.write(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    f.commit();
  }
  if (f.failed()) return "cannot write \"" + path + "\" (error " + std::to_string(f.errorCode()) + ")";
  return {};
}

// An empty string means this build can make pictures.
std::string picturesUnavailable() { return {}; }

}  // namespace quill
