#include "preview/window/view/view2_wnd.h"

#include "preview/window/editors/view_ed.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/view/view2_projection.h"

#include "gpu33/v1.0/runtime/renderer/gl_functions.h"
#include "preview/render/particle_materials.h"
#include "preview/render/render_params.h"
#include "preview/render/renderable.h"
#include "utils/qt_ext/notice.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QStringList>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QPen>
#include <QTimer>
#include <QtDebug>

#include <cfloat>
#include <cmath>
#include <exception>

namespace Ple::Preview {

namespace {

// The camera until the layout applies the project's settings.
constexpr float DefaultAngle = 60.0f;
constexpr float DefaultNearFactor = 0.01f;

} // namespace

View2Wnd::Overlay::Overlay(const QSize& deviceSize, qreal devicePixelRatio)
{
    reallocate(deviceSize, devicePixelRatio);
}

void View2Wnd::Overlay::reallocate(const QSize& deviceSize, qreal devicePixelRatio)
{
    image = QImage(deviceSize, QImage::Format_ARGB32);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(0);
}

void View2Wnd::Overlay::animate(float dt)
{
    if (opacity == targetOpacity) {
        return;
    }
    const float step = (opacity > targetOpacity ? -FadeSpeed : FadeSpeed) * dt;
    if (std::abs(step) > std::abs(targetOpacity - opacity)) {
        opacity = targetOpacity;
    } else {
        opacity += step;
    }
}

void View2Wnd::Overlay::draw(QPainter* painter) const
{
    if (!enabled || targetOpacity < FLT_EPSILON) {
        return;
    }
    const qreal previous = painter->opacity();
    painter->setOpacity(opacity);
    painter->drawImage(QPointF(0.0, 0.0), image);
    painter->setOpacity(previous);
}

namespace {

// The view as a screen reader meets it: a canvas, by its name; as its description what its editors say (the
// active one's line, then the view's zoom and middle) and the problems it shows, a line each; the
// statistics it paints as its value.
class ViewAccessible : public QAccessibleWidget {
public:
    ViewAccessible(QWidget* view, const Layout2Wnd* layout)
        : QAccessibleWidget(view, QAccessible::Canvas)
        , layout_(layout)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            return layout_ ? layout_->statisticsText() : QString();
        }
        if (t == QAccessible::Description) {
            QStringList lines;
            const BaseEd* editors[] = {layout_ ? layout_->editor() : nullptr,
                                       layout_ ? layout_->viewEditor() : nullptr};
            for (const BaseEd* editor : editors) {
                if (const QString line = editor ? editor->describe() : QString(); !line.isEmpty()) {
                    lines.append(line);
                }
            }
            if (const QString problems = widget()->accessibleDescription(); !problems.isEmpty()) {
                lines.append(problems);
            }
            return lines.join(QLatin1Char('\n'));
        }
        return QAccessibleWidget::text(t);
    }

private:
    QPointer<const Layout2Wnd> layout_;
};

QAccessibleInterface* viewFactory(const QString&, QObject* object)
{
    if (auto* view = qobject_cast<View2Wnd*>(object)) {
        return new ViewAccessible(view, view->sceneLayout());
    }
    return nullptr;
}

} // namespace

View2Wnd::View2Wnd(QWidget* parent, Layout2Wnd* layout)
    : ViewWnd(parent, layout)
    , layout_(layout)
    , projection_(std::make_unique<View2ProjPerspective>(false, false, true, DefaultAngle, DefaultNearFactor))
{
    setAttribute(Qt::WA_MouseTracking);
    // Reached by Tab: a screen reader reads the problems the view shows from its description.
    setFocusPolicy(Qt::StrongFocus);
    // Qt keeps one of each factory however often it is installed.
    QAccessible::installFactory(&viewFactory);
    // An interface made while the view was built (by a change the bus was told of) is made anew.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(this); !dynamic_cast<ViewAccessible*>(made)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
    setAccessibleName(tr("Preview view"));
}

View2Wnd::~View2Wnd()
{
    renderables_ = {};
    // The context still lives here; past this destructor it is gone with every object made in it.
    if (isValid()) {
        makeCurrent();
        Q_EMIT glAboutToBeReleased();
        materials_.reset();
        doneCurrent();
    }
    materials_.reset();
    overlays_.clear();
    projection_.reset();
}

void View2Wnd::setProjection(View2Projection* projection)
{
    projection_.reset(projection);
}

void View2Wnd::addOverlay(unsigned index)
{
    if (overlays_.count(index)) {
        return;
    }
    overlays_.emplace(index, std::make_unique<Overlay>(QSize(deviceWidth(), deviceHeight()), devicePixelRatioF()));
}

void View2Wnd::removeOverlay(unsigned index)
{
    overlays_.erase(index);
}

View2Wnd::Overlay* View2Wnd::overlay(unsigned index)
{
    const auto it = overlays_.find(index);
    return it == overlays_.end() ? nullptr : it->second.get();
}

void View2Wnd::animateOverlays(float dt)
{
    for (auto& [index, layer] : overlays_) {
        layer->animate(dt);
    }
}

void View2Wnd::initializeGL()
{
    QOpenGLWidget::initializeGL();
    QOpenGLFunctions* gl = context()->functions();
    qDebug() << "OpenGL version:" << reinterpret_cast<const char*>(gl->glGetString(GL_VERSION));
    try {
        materials_ = initParticleMaterials();
    } catch (const MaterialException& e) {
        // A modal box inside initializeGL would run an event loop in the middle of the widget's
        // GL set-up: it waits for the next pass of the event loop.
        const QString text = tr("Error while creating graphics subsystem! You will not be able to see particles.\n") +
                             QString::fromUtf8(e.message.c_str());
        QTimer::singleShot(0, this,
                           [text] { QtExt::tell(nullptr, QtExt::Gravity::Critical, tr("Graphics error"), text); });
    }
    GPU33::initGLFunctions();
    Q_EMIT glInitialized();
}

void View2Wnd::resizeGL(int w, int h)
{
    const QSize deviceSize(deviceWidth(), deviceHeight());
    for (auto& [index, layer] : overlays_) {
        layer->reallocate(deviceSize, devicePixelRatioF());
    }
    layout_->setViewportSize(QSize(w, h));
}

void View2Wnd::paintGL()
{
    if (deviceWidth() == 0 || deviceHeight() == 0) {
        return;
    }
    ++paintCount_;
    // The editors' layers as they are now, whatever asked for the frame.
    layout_->updateOverlays();
    QPainter painter(this);
    painter.beginNativePainting();

    const float scale = layout_->viewScale();
    glm::mat4 projection(1.0f);
    glm::mat4 view(1.0f);
    projection_->projectionMatrix(static_cast<float>(width()) * scale, static_cast<float>(height()) * scale,
                                  layout_->viewCenter(), projection, view);
    renderables_.clear();
    layout_->collectRenderables(renderables_);

    QOpenGLFunctions* gl = context()->functions();
    gl->glDisable(GL_DEPTH_TEST);
    gl->glEnable(GL_BLEND);
    gl->glDisable(GL_CULL_FACE);
    gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const QRgb back = layout_->backgroundColor();
    gl->glClearColor(qRed(back) / 255.0f, qGreen(back) / 255.0f, qBlue(back) / 255.0f, 0.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);

    if (materials_) {
        RenderParams params;
        params.materials = materials_.get();
        params.projection = &projection;
        params.view = &view;
        params.flippedY = projection_->flippedY();
        params.scale = scale;
        params.viewportWidth = static_cast<float>(deviceWidth());
        params.viewportHeight = static_cast<float>(deviceHeight());
        for (Renderable*& renderable : renderables_) {
            try {
                renderable->render(params);
            } catch (const std::exception& e) {
                // The layout drops a renderable that failed: it gets no debug pass either.
                Renderable* failed = renderable;
                renderable = nullptr;
                layout_->handleRenderException(failed, e);
            }
        }
        for (Renderable* renderable : renderables_) {
            if (renderable) {
                renderable->renderDebug(params);
            }
        }
    }
    painter.endNativePainting();

    for (const auto& [index, layer] : overlays_) {
        layer->draw(&painter);
    }
    layout_->paintHud(&painter);
    if (hasFocus()) {
        painter.setPen(QPen(QColor::fromRgba(FocusFrameColour), FocusFrameWidth));
        painter.setBrush(Qt::NoBrush);
        const qreal inset = FocusFrameWidth / 2.0;
        painter.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    }
    painter.end();
}

} // namespace Ple::Preview

#include "moc_view2_wnd.cpp"
