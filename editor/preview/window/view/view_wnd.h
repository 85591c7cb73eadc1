#pragma once

#include <QOpenGLWidget>

namespace Ple {
class MainWnd;
class PreviewWnd;
} // namespace Ple

namespace Ple::Preview {

class LayoutWnd;

// The OpenGL widget under every preview view: the main window and the preview window of the
// layout it was made for, and its size in device pixels.
class ViewWnd : public QOpenGLWidget {
    Q_OBJECT

public:
    ViewWnd(QWidget* parent, LayoutWnd* layout);
    ~ViewWnd() override;

    // Width and height times the device pixel ratio, truncated.
    int deviceWidth() const;
    int deviceHeight() const;

    MainWnd* mainWnd() const { return mainWnd_; }
    PreviewWnd* previewWnd() const { return previewWnd_; }

private:
    MainWnd* mainWnd_;
    PreviewWnd* previewWnd_;
};

} // namespace Ple::Preview
