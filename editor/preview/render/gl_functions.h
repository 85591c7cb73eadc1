#pragma once

#include <QPointer>

class QOpenGLContextGroup;
class QOpenGLFunctions_3_3_Core;

namespace Ple::Preview {

// The OpenGL 3.3 core functions of the current context; null without a current context or when
// the context does not offer them.
QOpenGLFunctions_3_3_Core* currentGl33();

// The objects of the contexts current at construction (they share names): they may be deleted
// only while a context of that group is current, never through an unrelated context.
class GlShareGroup {
public:
    GlShareGroup();

    // Whether a context that shares the names is current now.
    bool isCurrent() const;

private:
    QPointer<QOpenGLContextGroup> group_;
};

} // namespace Ple::Preview
