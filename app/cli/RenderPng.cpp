#include "app/cli/RenderPng.h"

#include <QGuiApplication>
#include <QImage>
#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "core/TextFile.h"
#include "editor/View.h"
#include "platform/ui/QtSurface.h"

namespace quill {

namespace {
// The application object fonts and images need; made only by this command,
// once per process, and kept to the end (Qt does not like a second one).
void ensureGuiApplication() {
  if (QCoreApplication::instance()) return;
  if (const char* p = renderPlatformOverride(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY")))
    ::setenv("QT_QPA_PLATFORM", p, 1);
  static int argc = 1;
  static char name[] = "quillmere-cli";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(argc, argv);
}
}  // namespace

std::string renderLayoutPng(AppContext& ctx, const RenderRequest& r) {
  ensureGuiApplication();
  QtSurface surface(r.width, r.height);
  {
    // the editor's view at start-up: colour scheme, black background,
    // lambda grid on, then the monochrome command when asked
    LayoutView view(ctx.db, ctx.tech, ctx.services.status, ctx.services.clock);
    view.setSurface(&surface);
    if (r.mono) view.SetMonochrome(true);
    if (r.window) view.SetView(r.window->x1, r.window->y1, r.window->x2, r.window->y2);
    else view.ViewAll();
    // white, red, white, and never smaller than 16 pixels: a point-sized place shows over any layer
    const Colour mark = rgb(255, 40, 40), edge = rgb(255, 255, 255);
    for (const Rect& m : r.markers) {
      int x1 = view.sx(m.x1), x2 = view.sx(m.x2), y1 = view.sy(m.y2), y2 = view.sy(m.y1);
      if (x1 > x2) std::swap(x1, x2);
      if (y1 > y2) std::swap(y1, y2);
      const int cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
      x1 = std::min(x1, cx - 8);
      x2 = std::max(x2, cx + 8);
      y1 = std::min(y1, cy - 8);
      y2 = std::max(y2, cy + 8);
      surface.outlineRect(x1 - 1, y1 - 1, x2 + 1, y2 + 1, edge);
      surface.outlineRect(x1, y1, x2, y2, mark);
      surface.outlineRect(x1 + 1, y1 + 1, x2 - 1, y2 - 1, mark);
      surface.outlineRect(x1 + 2, y1 + 2, x2 - 2, y2 - 2, edge);
    }
  }
  // encoded in memory, then written like every other file: a full disk or
  // a kill leaves the previous picture whole
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!surface.image().save(&buffer, "PNG")) return "cannot encode the picture for \"" + r.out + "\"";
  }
  SafeFileWriter out;
  if (out.open(r.out)) {
    out.write(std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
    out.commit();
  }
  if (out.failed()) return "cannot write \"" + r.out + "\": " + out.errorText();
  return {};
}

}  // namespace quill
