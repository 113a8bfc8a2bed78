/*
 * Draws the widget by copying the backing surface's image, and passes mouse, double-click and
 * wheel input to the attached FrameController as pixel points and abstract buttons. Key presses
 * are only re-emitted through keyPressed, and a right press also emits popupRequested. A resize
 * first resizes the surface, then has the controller redraw into it, then schedules a repaint.
 * With no controller, all mouse and wheel input is dropped.
 */
#include "editor/ui/LayoutWidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace quill {

namespace {
PixelPoint at(const QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  return {p.x(), p.y()};
}
FrameController::Button buttonOf(Qt::MouseButton b) {
  if (b == Qt::LeftButton) return FrameController::Button::Left;
  if (b == Qt::RightButton) return FrameController::Button::Right;
  return FrameController::Button::Other;
}
}  // namespace

// The surface starts at 1x1 and gets the widget's real size in resizeEvent. Mouse tracking lets
// moves without a held button reach the controller.
LayoutWidget::LayoutWidget(QWidget* parent) : QWidget(parent), surface_(1, 1) {
  setObjectName(QStringLiteral("PaintLayout"));
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // The surface is kept at the widget's size, so paintEvent covers every pixel and Qt need not
  // clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(64, 48);
}

void LayoutWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, surface_.image());
}

void LayoutWidget::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Clamped to 1 so the surface never gets a zero size when the widget collapses.
  surface_.resize(std::max(1, width()), std::max(1, height()));
  // The controller redraws before update(), so the next paint already shows the picture at the new
  // size.
  if (controller_) controller_->redraw();
  update();
}

void LayoutWidget::mousePressEvent(QMouseEvent* e) {
  if (!controller_) return;
  controller_->mouseDown(at(e), buttonOf(e->button()));
  // The controller sees the press before the popup signal goes out.
  if (e->button() == Qt::RightButton) emit popupRequested(e->position().toPoint());
}

void LayoutWidget::mouseMoveEvent(QMouseEvent* e) {
  if (controller_) controller_->mouseMove(at(e));
}

void LayoutWidget::mouseReleaseEvent(QMouseEvent* e) {
  if (controller_) controller_->mouseUp(at(e), buttonOf(e->button()));
}

void LayoutWidget::mouseDoubleClickEvent(QMouseEvent* e) {
  if (!controller_) return;
  if (e->button() == Qt::LeftButton) {
    // the second press of a double-click is still a press for the gestures
    controller_->mouseDown(at(e), FrameController::Button::Left);
    controller_->doubleClick();
  }
}

// ch is set only for the letters A to Z; for example Qt::Key_C gives Character with ch 'C'. Any
// other unmapped key gives Other with ch 0.
FrameKey LayoutWidget::keyOf(int key, char& ch) {
  ch = 0;
  switch (key) {
    case Qt::Key_Left: return FrameKey::Left;
    case Qt::Key_Right: return FrameKey::Right;
    case Qt::Key_Up: return FrameKey::Up;
    case Qt::Key_Down: return FrameKey::Down;
    case Qt::Key_Escape: return FrameKey::Escape;
    case Qt::Key_Control: return FrameKey::Control;
    default: break;
  }
  if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    ch = static_cast<char>('A' + (key - Qt::Key_A));
    return FrameKey::Character;
  }
  return FrameKey::Other;
}

void LayoutWidget::keyPressEvent(QKeyEvent* e) { emit keyPressed(e); }

void LayoutWidget::wheelEvent(QWheelEvent* e) {
  // one step per notch (120 eighths of a degree); touchpads add up
  wheelRest_ += e->angleDelta().y();
  // Example: touchpad deltas of 40, 40 and 40 leave no step until the total reaches 120, then one
  // step. A total of -250 gives -2 steps and keeps -10, because integer division truncates toward
  // zero.
  const int steps = wheelRest_ / 120;
  wheelRest_ -= steps * 120;
  if (controller_ && steps != 0) {
    const QPoint p = e->position().toPoint();
    controller_->wheel({p.x(), p.y()}, steps);
  }
  // Accepted even when nothing moved, so the event is not passed on to the parent.
  e->accept();
}

}  // namespace quill
