#pragma once

// A preview with a scene, and the mouse and frame helpers the view editors' tests share.
#include "preview/window/editors/base_ed.h"
#include "preview/window/layout2_wnd.h"
#include "preview/window/preview_wnd.h"
#include "preview/window/view/view2_wnd.h"

#include "common/properties/testing/editor_project.h"
#include "common/shell/main_wnd.h"
#include "preview/window/testing/window_testing.h"

#include "particle_layout_model/project/preview_scene.h"
#include "particle_layout_model/project/scene_object.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

namespace ViewEdsTesting {

class SceneFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        effect = project.addEffect("fx");
        project.open(effect);
        commits = std::make_unique<QSignalSpy>(&project.editor().mainWnd(), &Ple::MainWnd::currentResourceCommitted);
    }

    Ple::Preview::Layout2Wnd& layout() { return project.layout(); }
    Ple::Preview::View2Wnd& view() { return project.view(); }
    Plm::Preview2::Scene& scene() { return project.scene(effect); }

    boost::uuids::uuid add(std::unique_ptr<Plm::Preview2::SceneObject> object, const glm::vec3& position = glm::vec3(0.0f))
    {
        object->setPosition(position);
        const boost::uuids::uuid id = object->id();
        scene().addObject(std::move(object));
        layout().syncScene();
        return id;
    }

    // The view pixel of a scene point.
    static QPoint pixel(const Ple::Preview::BaseEd& ed, const QPointF& scenePoint)
    {
        const QPointF p = ed.mapFromScene(scenePoint);
        return {static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y()))};
    }

    // Pans the view so that the scene's origin lies exactly on a view pixel: at 100 % every whole
    // scene point then does, and the mouse lands exactly where a test aims.
    void alignOrigin(const Ple::Preview::BaseEd& ed)
    {
        const QPointF c = ed.mapToScene(pixel(ed, {0, 0}));
        const glm::vec2 centre = layout().viewCenter();
        layout().setViewCenter(centre - glm::vec2(c.x(), c.y()));
        if (ed.mapToScene(pixel(ed, {0, 0})) != QPointF(0, 0)) {
            layout().setViewCenter(centre - glm::vec2(c.x(), -c.y()));
        }
        ASSERT_EQ(ed.mapToScene(pixel(ed, {0, 0})), QPointF(0, 0));
    }

    // Left press at one scene point, moves in four steps to the other, release there.
    void drag(const Ple::Preview::BaseEd& ed, const QPointF& from, const QPointF& to,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mousePress(&view(), Qt::LeftButton, modifiers, pixel(ed, from));
        for (int step = 1; step <= 4; ++step) {
            move(pixel(ed, from + (to - from) * step / 4.0), modifiers);
        }
        QTest::mouseRelease(&view(), Qt::LeftButton, modifiers, pixel(ed, to));
    }

    // A move with the left button held and the modifiers (QTest's moves carry none).
    void move(const QPoint& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(QEvent::MouseMove, at, view().mapToGlobal(at), Qt::NoButton, Qt::LeftButton, modifiers);
        QApplication::sendEvent(&view(), &event);
    }

    // The view as drawn, the editors' layer fully shown.
    QImage frame()
    {
        for (int index : {0, 1}) {
            if (auto* overlay = view().overlay(index)) {
                overlay->opacity = overlay->targetOpacity = 1.0f;
            }
        }
        layout().requestRedraw();
        project.preview().frameTick();
        return view().grabFramebuffer();
    }

    WindowTesting::PreviewProject project;
    boost::filesystem::path effect;
    std::unique_ptr<QSignalSpy> commits;
};

// The view editor Ed made the layout's active one over one object of the scene.
template <class Ed>
class EditedObjectFixture : public SceneFixture {
protected:
    void edit(std::unique_ptr<Plm::Preview2::SceneObject> object, const glm::vec3& position)
    {
        id = add(std::move(object), position);
        ed = std::make_unique<Ed>(nullptr, &layout(), layout().sceneAccessor(), id);
        layout().setEditor(ed.get());
        alignOrigin(*ed);
    }
    void TearDown() override
    {
        layout().setEditor(nullptr);
        ed.reset();
    }

    Plm::Preview2::SceneObject& object() { return *scene().findObject(id); }

    boost::uuids::uuid id;
    std::unique_ptr<Ed> ed;
};

} // namespace ViewEdsTesting
