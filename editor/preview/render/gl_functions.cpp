/*
 * Answers questions about the OpenGL context current on the calling thread: its 3.3 core
 * functions, and whether it shares objects with an earlier one.
 */
#include "preview/render/gl_functions.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>

namespace Ple::Preview {

QOpenGLFunctions_3_3_Core* currentGl33()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context) {
        return nullptr;
    }
    return QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context);
}

GlShareGroup::GlShareGroup()
    : group_(QOpenGLContextGroup::currentContextGroup())
{
}

bool GlShareGroup::isCurrent() const
{
    // The first test keeps a null group from matching when no group was captured.
    return group_ && QOpenGLContext::currentContext() && QOpenGLContextGroup::currentContextGroup() == group_;
}

} // namespace Ple::Preview
