#pragma once

#include "preview/window/view/view_wnd.h"

#include <QImage>
#include <QRgb>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Ple::Preview {

class Layout2Wnd;
class Renderable;
class View2Projection;
struct ParticleMaterials;

// The preview's drawing surface: the scene's background colour, its renderables drawn with the
// camera of the project's settings, the editors' overlay layers and the layout's painter pass.
class View2Wnd : public ViewWnd {
    Q_OBJECT

public:
    // A transparent image the editors paint into, drawn over the GL picture with a fading opacity.
    struct Overlay {
        // Opacity steps per second toward the target.
        static constexpr float FadeSpeed = 3.0f;

        Overlay(const QSize& deviceSize, qreal devicePixelRatio);
        // A new transparent image of the size.
        void reallocate(const QSize& deviceSize, qreal devicePixelRatio);

        void setOpacity(float target) { targetOpacity = target; }
        void setEnabled(bool on) { enabled = on; }
        // Moves the opacity toward the target by FadeSpeed x dt.
        void animate(float dt);
        void draw(QPainter* painter) const;

        QImage image;
        bool enabled = true;
        float targetOpacity = 1.0f;
        float opacity = 1.0f;
    };

    // The outline the view draws while it has the focus (a widget repaints as the focus comes
    // and goes), as the style sheet outlines the other views: the keyboard's place is plain.
    static constexpr QRgb FocusFrameColour = 0xFFFFF59Du;
    static constexpr int FocusFrameWidth = 2;

    View2Wnd(QWidget* parent, Layout2Wnd* layout);
    ~View2Wnd() override;

    // Takes the projection over and deletes the previous one.
    void setProjection(View2Projection* projection);
    const View2Projection& projection() const { return *projection_; }

    // A layer of the view's device size; an index already present keeps its layer.
    void addOverlay(unsigned index);
    void removeOverlay(unsigned index);
    Overlay* overlay(unsigned index);
    void animateOverlays(float dt);

    // Null until the first initializeGL, and when building the materials failed.
    const ParticleMaterials* materials() const { return materials_.get(); }
    // Frames painted so far.
    uint64_t paintCount() const { return paintCount_; }

    View2Wnd* asView2Wnd() { return this; }
    Layout2Wnd* sceneLayout() const { return layout_; }

Q_SIGNALS:
    // The view's context exists and is current: the first time, and again whenever Qt makes it anew.
    void glInitialized();
    // The view goes away; its context is still current: what was made in it must be deleted now.
    void glAboutToBeReleased();

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    Layout2Wnd* layout_;
    std::unique_ptr<View2Projection> projection_;
    std::map<unsigned, std::unique_ptr<Overlay>> overlays_;
    std::unique_ptr<ParticleMaterials> materials_;
    std::vector<Renderable*> renderables_;
    uint64_t paintCount_ = 0;
};

} // namespace Ple::Preview
