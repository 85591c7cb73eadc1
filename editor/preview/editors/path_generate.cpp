/*
 * Runs the dialogs that generate a shape in the path editor, with a live preview. A session builds
 * the form for one shape, receives a validity rule and a job bound to the form's widgets, has the
 * helper save the editor's path, and checks the rule on every spin box change. Acceptable values
 * hand the job to the helper, whose timer runs it against the editor; unacceptable ones only
 * disable OK. At the end, finish either runs the last job and announces the change or puts the
 * saved path back. The path must be saved before the first job is scheduled, because a job
 * replaces the path.
 */
#include "preview/editors/path_generate.h"

#include "preview/editors/path_ed.h"

#include "ui_generate_arrow_dialog.h"
#include "ui_generate_cross_dialog.h"
#include "ui_generate_diamond_dialog.h"
#include "ui_generate_ellipse_dialog.h"
#include "ui_generate_gear_dialog.h"
#include "ui_generate_polygon_dialog.h"
#include "ui_generate_rectangle_dialog.h"
#include "ui_generate_ring_dialog.h"
#include "ui_generate_rounded_rectangle_dialog.h"
#include "ui_generate_spiral_dialog.h"
#include "ui_generate_star_dialog.h"
#include "ui_generate_wave_dialog.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>

#include <cmath>

namespace Ple::Preview {

namespace {

// The generators take single precision while the spin boxes hold doubles; the rules in makeForm
// compare the doubles, before this narrowing.
float f(const QDoubleSpinBox* box)
{
    return static_cast<float>(box->value());
}

// What the session needs from a form, with the form's type erased. Both closures share ownership
// of the Ui object; buttons is a plain pointer to a widget that belongs to the dialog.
struct Bound {
    std::function<bool()> acceptable;
    std::function<void()> job;
    QDialogButtonBox* buttons = nullptr;
};

// Builds the form on the dialog; the rule and the job read the form's values when they run.
template <typename Ui>
Bound bind(QDialog* dialog, PathEd* editor, std::function<bool(const Ui&)> rule,
           std::function<void(PathEd&, const Ui&)> generate)
{
    // Shared, because both lambdas use it after this function has returned. It holds only pointers
    // to widgets that are children of the dialog, so the closures must not run once the dialog is
    // gone.
    auto ui = std::make_shared<Ui>();
    ui->setupUi(dialog);
    return {[ui, rule] { return rule(*ui); }, [ui, editor, generate] { generate(*editor, *ui); }, ui->buttonBox};
}

// Pairs a shape with its form, its rule and its generator. The rules refuse degenerate input such
// as a zero radius or a left side equal to the right one. Many of them compare with zero only, so
// a negative value passes if the form lets it be entered.
Bound makeForm(int shape, QDialog* d, PathEd* e)
{
    using S = PathEdGenerateSession;
    switch (shape) {
    case S::Ellipse:
        return bind<Ui::GenerateEllipseDialog>(
            d, e, [](auto& u) { return u.radiusX->value() != 0.0 && u.radiusY->value() != 0.0; },
            [](PathEd& ed, auto& u) { ed.generateEllipse(f(u.centerX), f(u.centerY), f(u.radiusX), f(u.radiusY)); });
    case S::Rectangle:
        return bind<Ui::GenerateRectangleDialog>(
            d, e, [](auto& u) { return u.left->value() != u.right->value() && u.top->value() != u.bottom->value(); },
            [](PathEd& ed, auto& u) { ed.generateRectangle(f(u.left), f(u.right), f(u.top), f(u.bottom)); });
    case S::Polygon:
        return bind<Ui::GeneratePolygonDialog>(d, e, [](auto& u) { return u.radius->value() != 0.0; },
                                               [](PathEd& ed, auto& u) {
                                                   ed.generatePolygon(f(u.centerX), f(u.centerY), f(u.radius),
                                                                      f(u.startAngle), f(u.arcLength), u.numEdges->value());
                                               });
    case S::Star:
        return bind<Ui::GenerateStarDialog>(
            d, e, [](auto& u) { return u.outerRadius->value() != 0.0 && u.innerRadius->value() != 0.0; },
            [](PathEd& ed, auto& u) {
                ed.generateStar(f(u.centerX), f(u.centerY), f(u.outerRadius), f(u.innerRadius), u.numRays->value(),
                                f(u.startAngle));
            });
    case S::Cross:
        return bind<Ui::GenerateCrossDialog>(
            d, e, [](auto& u) { return u.armLength->value() != 0.0 && u.armWidth->value() != 0.0; },
            [](PathEd& ed, auto& u) { ed.generateCross(f(u.centerX), f(u.centerY), f(u.armLength), f(u.armWidth)); });
    case S::Diamond:
        return bind<Ui::GenerateDiamondDialog>(
            d, e, [](auto& u) { return u.width->value() != 0.0 && u.height->value() != 0.0; },
            [](PathEd& ed, auto& u) { ed.generateDiamond(f(u.centerX), f(u.centerY), f(u.width), f(u.height)); });
    // The head has to be shorter than the whole arrow: with length 100 and head 30 the shaft keeps
    // 70, while a head of 100 would leave no shaft and is refused.
    case S::Arrow:
        return bind<Ui::GenerateArrowDialog>(
            d, e,
            [](auto& u) { return u.length->value() != 0.0 && u.headLength->value() < std::abs(u.length->value()); },
            [](PathEd& ed, auto& u) {
                ed.generateArrow(f(u.centerX), f(u.centerY), f(u.length), f(u.headWidth), f(u.headLength),
                                 f(u.shaftWidth), f(u.angle));
            });
    // The radii may be zero or equal. Only the turns must be positive, since with none all keys
    // would lie on a single ray.
    case S::Spiral:
        return bind<Ui::GenerateSpiralDialog>(d, e, [](auto& u) { return u.numTurns->value() > 0.0; },
                                              [](PathEd& ed, auto& u) {
                                                  ed.generateSpiral(f(u.centerX), f(u.centerY), f(u.startRadius),
                                                                    f(u.endRadius), f(u.numTurns), f(u.startAngle));
                                              });
    // A zero amplitude is acceptable and gives a straight line; a zero wavelength would put all
    // keys on one point.
    case S::Wave:
        return bind<Ui::GenerateWaveDialog>(d, e, [](auto& u) { return u.wavelength->value() != 0.0; },
                                            [](PathEd& ed, auto& u) {
                                                ed.generateWave(f(u.startX), f(u.startY), f(u.amplitude),
                                                                f(u.wavelength), u.numWaves->value(), f(u.angle));
                                            });
    case S::Gear:
        return bind<Ui::GenerateGearDialog>(
            d, e, [](auto& u) { return u.outerRadius->value() != 0.0 && u.innerRadius->value() != 0.0; },
            [](PathEd& ed, auto& u) {
                ed.generateGear(f(u.centerX), f(u.centerY), f(u.outerRadius), f(u.innerRadius), u.numTeeth->value());
            });
    case S::Ring:
        return bind<Ui::GenerateRingDialog>(
            d, e, [](auto& u) { return u.outerRadius->value() != 0.0 && u.innerRadius->value() != 0.0; },
            [](PathEd& ed, auto& u) { ed.generateRing(f(u.centerX), f(u.centerY), f(u.outerRadius), f(u.innerRadius)); });
    // RoundedRectangle has no case of its own, so an unknown shape number opens this form too. The
    // rule leaves the corner radius out, as the generator limits it to half the shorter side.
    default:
        return bind<Ui::GenerateRoundedRectangleDialog>(
            d, e, [](auto& u) { return u.left->value() != u.right->value() && u.top->value() != u.bottom->value(); },
            [](PathEd& ed, auto& u) {
                ed.generateRoundedRectangle(f(u.left), f(u.right), f(u.top), f(u.bottom), f(u.cornerRadius));
            });
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------

PathEdGenerateHelper::PathEdGenerateHelper(PathEd* editor, QObject* parent)
    : QObject(parent)
    , editor_(editor)
{
    // Single shot with a restart on each change: edits at 0, 100 and 200 ms give one run, near 500
    // ms.
    debounceTimer_.setSingleShot(true);
    debounceTimer_.setInterval(DebounceMs);
    connect(&debounceTimer_, &QTimer::timeout, this, &PathEdGenerateHelper::onDebounceTimeout);
}

PathEdGenerateHelper::~PathEdGenerateHelper() = default;

void PathEdGenerateHelper::savePath()
{
    savedPath_ = editor_->path();
    editor_->clearSelection();
}

void PathEdGenerateHelper::schedule(std::function<void()> job)
{
    pendingJob_ = std::move(job);
    debounceTimer_.start();
}

void PathEdGenerateHelper::onDebounceTimeout()
{
    // The job is kept after the run, so commit can run it again and hasJob stays true until commit
    // or revert.
    if (pendingJob_) {
        pendingJob_();
    }
}

void PathEdGenerateHelper::commit()
{
    // The job runs here without waiting for the timer, so OK pressed 100 ms after the last edit
    // still gives the shape for the values on the form.
    debounceTimer_.stop();
    if (pendingJob_) {
        pendingJob_();
        pendingJob_ = nullptr;
    }
    editor_->notifyContentChanged();
}

void PathEdGenerateHelper::revert()
{
    // Timer and job go before the path is restored; a timeout left alive would draw the shape over
    // the old path.
    debounceTimer_.stop();
    pendingJob_ = nullptr;
    editor_->setPath(savedPath_, false);
    editor_->setDirty(true);
}

// ---------------------------------------------------------------------------------------------

QString PathEdGenerateSession::menuText(int shape)
{
    // The shape number is the index, so the order must match EnumShape. The macro only marks the
    // strings for extraction; translation happens on each call, so a language switched at run time
    // is followed.
    static const char* const texts[ShapeCount] = {
        QT_TRANSLATE_NOOP("Ple::Preview::PathEd", "Circle/Ellipse"),
        QT_TRANSLATE_NOOP("Ple::Preview::PathEd", "Rectangle"),
        QT_TRANSLATE_NOOP("Ple::Preview::PathEd", "Polygon"),
        QT_TRANSLATE_NOOP("Ple::Preview::PathEd", "Star"),
        QT_TRANSLATE_NOOP("Ple::Preview::PathEd", "Cross"),
        QT_TRANSLATE_NOOP("Ple::Preview::PathEd", "Diamond"),
        QT_TRANSLATE_NOOP("Ple::Preview::PathEd", "Arrow"),
        QT_TRANSLATE_NOOP("Ple::Preview::PathEd", "Spiral"),
        QT_TRANSLATE_NOOP("Ple::Preview::PathEd", "Wave"),
        QT_TRANSLATE_NOOP("Ple::Preview::PathEd", "Gear"),
        QT_TRANSLATE_NOOP("Ple::Preview::PathEd", "Ring"),
        QT_TRANSLATE_NOOP("Ple::Preview::PathEd", "Rounded Rectangle"),
    };
    // A number outside the table, ShapeCount included, gives an empty string.
    return shape >= 0 && shape < ShapeCount ? QCoreApplication::translate("Ple::Preview::PathEd", texts[shape])
                                            : QString();
}

PathEdGenerateSession::PathEdGenerateSession(PathEd* editor, int shape, QWidget* parent)
    : editor_(editor)
    , dialog_(std::make_unique<QDialog>(parent))
{
    Bound bound = makeForm(shape, dialog_.get(), editor);
    dialog_->adjustSize();
    acceptable_ = std::move(bound.acceptable);
    job_ = std::move(bound.job);
    helper_ = new PathEdGenerateHelper(editor, dialog_.get());
    // Comes before check below, which may already schedule a job that replaces the path.
    helper_->savePath();
    // Null when the form has no OK button, which check allows for.
    okButton_ = bound.buttons->button(QDialogButtonBox::Ok);
    for (QDoubleSpinBox* box : dialog_->findChildren<QDoubleSpinBox*>()) {
        // The helper is the context object, so the connection ends with it and the captured
        // session pointer is not used after the destructor has deleted the helper.
        QObject::connect(box, &QDoubleSpinBox::valueChanged, helper_, [this] { check(); });
    }
    for (QSpinBox* box : dialog_->findChildren<QSpinBox*>()) {
        QObject::connect(box, &QSpinBox::valueChanged, helper_, [this] { check(); });
    }
    // Treats the form's starting values like an edit, so OK pressed at once commits a shape if
    // they are acceptable.
    check();
}

PathEdGenerateSession::~PathEdGenerateSession()
{
    // The helper, a child of the dialog, goes first with its waiting job unrun.
    delete helper_;
    // The spin boxes have lost their connections along with the helper, so taking the form down
    // cannot reach check.
    dialog_.reset();
}

void PathEdGenerateSession::check()
{
    const bool ok = acceptable_();
    if (okButton_) {
        okButton_->setEnabled(ok);
    }
    if (ok) {
        // The same closure serves each change, because it reads the widgets when it runs and not
        // when it is scheduled.
        helper_->schedule(job_);
    }
}

// Whoever shows the dialog without exec has to call this, as closing the dialog does not commit or
// revert by itself.
void PathEdGenerateSession::finish(bool accepted)
{
    if (accepted) {
        helper_->commit();
    } else {
        helper_->revert();
    }
}

int PathEdGenerateSession::exec()
{
    const int result = dialog_->exec();
    // Escape and the window's close button also end in Rejected, so they revert just as Cancel
    // does.
    finish(result == QDialog::Accepted);
    return result;
}

} // namespace Ple::Preview

#include "moc_path_generate.cpp"
