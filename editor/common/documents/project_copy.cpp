#include "common/documents/project.h"

#include "common/documents/auto_refresh_handler.h"
#include "common/documents/project_steps.h"
#include "common/notifications/i_notifier.h"

#include "particle_layout_model/project/path_gate.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_folder.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_settings.h"
#include "utils/io/file_io.h"
#include "utils/io/path_helpers.h"
#include "utils/qt_ext/notice.h"
#include "utils/scope/scope_guard.h"

#include <boost/filesystem/operations.hpp>

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

namespace fs = boost::filesystem;

namespace Ple {

using ProjectSteps::toText;

namespace {

// What one copy made, in order of making.
struct CopyResult {
    std::vector<std::pair<fs::path, fs::path>> effects;
    std::vector<std::pair<fs::path, fs::path>> textures;
    std::vector<fs::path> reusedTextures;
};

// A path in rich text as it stands.
QString richText(const fs::path& path)
{
    return toText(path).toHtmlEscaped();
}

// A reason of the model's as a sentence of its own.
QString sentence(const std::string& reason)
{
    QString text = QString::fromStdString(reason);
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    return text + '.';
}

QString reportText(const CopyResult& result)
{
    QString text = "Effects:\n";
    for (const auto& [from, to] : result.effects) {
        text += toText(from) + " -> \n" + toText(to) + "\n\n";
    }
    if (!result.textures.empty()) {
        text += "\nTextures copied:\n";
        for (const auto& [from, to] : result.textures) {
            text += toText(from) + " -> \n" + toText(to) + "\n\n";
        }
    }
    if (!result.reusedTextures.empty()) {
        text += "Textures reused:\n";
        for (const fs::path& path : result.reusedTextures) {
            text += toText(path) + "\n\n";
        }
    }
    return text;
}

// How often the progress dialog shows the bytes copied.
constexpr int ProgressIntervalMs = 100;

// Copies one file through the gate on a thread of its own, within the read bound and without
// replacing, while the event loop goes on: the progress dialog shows the bytes copied and its
// cancel stops the copy, which then leaves nothing. False and the reason when it failed.
bool copyWithProgress(QProgressDialog& progress, const Plm::PathGate& gate, const fs::path& from, const fs::path& to,
                      std::string& reason)
{
    progress.setLabelText(Project::tr("Copying %1").arg(toText(from.filename())));
    std::atomic<uint64_t> copied{0};
    std::atomic<uint64_t> total{0};
    bool copiedWhole = false;
    std::string why;
    QEventLoop loop;
    QTimer shown;
    shown.setInterval(ProgressIntervalMs);
    QObject::connect(&shown, &QTimer::timeout, &progress, [&] {
        // A stopped copy's dialog stays hidden: a value set would show it again.
        if (progress.wasCanceled()) {
            return;
        }
        // In KiB: the bar counts in int.
        progress.setMaximum(static_cast<int>(std::max<uint64_t>(total / 1024, 1)));
        progress.setValue(static_cast<int>(copied / 1024));
    });
    shown.start();
    std::atomic<bool> stop{progress.wasCanceled()};
    const QMetaObject::Connection onCancel =
        QObject::connect(&progress, &QProgressDialog::canceled, [&stop] { stop = true; });
    std::thread worker([&] {
        copiedWhole = gate.copyFile(from, to, false, &why, utils::MaxReadFileBytes, [&](uint64_t done, uint64_t all) {
            copied = done;
            total = all;
            return !stop.load();
        });
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    QObject::disconnect(onCancel);
    reason = why;
    return copiedWhole;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Copying effects between projects: each file is copied within the read bound beside the event
// loop, while a modal progress dialog shows the bytes and may stop the copy.

void Project::copyResources(const fs::path& targetFolder, const fs::path& sourceProjectFile,
                            const std::vector<fs::path>& effectPaths)
{
    if (!model_) {
        return;
    }
    const auto suspended = autoRefreshHandler_->scopedSuspension();
    const QPointer<QWidget> parent = dialogParent_;
    const auto notify = [this, &parent](INotifier::Type type, INotifier::Duration duration, const QString& text,
                                        std::function<void()> details = {}) {
        if (!notifier_) {
            return;
        }
        if (!details) {
            notifier_->notify(type, duration, text);
            return;
        }
        notifier_->notify(type, duration, text, parent, [details](const QString&) { details(); });
    };
    const auto internalFailure = [&] {
        notify(INotifier::Error, INotifier::Normal, tr("Effects can't be copied by some internal reasons."));
    };
    Plm::ProjectFolder* folder = model_->rootFolder().findFolder(targetFolder);
    if (!folder) {
        internalFailure();
        return;
    }
    // A project open in the editor is read through its model; another one is opened for the copy
    // and must leave the auto-save copies of whoever edits it.
    std::unique_ptr<Plm::Project> opened;
    const Plm::Project* source = nullptr;
    if (const Project* open = findOpen(sourceProjectFile)) {
        source = open->projectModel();
    } else {
        opened = _openProjectModel(dialogParent_, sourceProjectFile);
        source = opened.get();
    }
    const auto closeSource = utils::onScopeExit([&opened] {
        if (opened) {
            opened->leaveAutosaves();
        }
    });
    if (!source) {
        internalFailure();
        return;
    }

    // Modal while the files are copied beside the event loop: the projects stay as they are.
    QProgressDialog progress(tr("Copying effects..."), tr("Stop"), 0, 1, parent);
    progress.setWindowTitle(tr("Copying effects"));
    progress.setAccessibleName(tr("Copying effects"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setValue(0);

    CopyResult result;
    const Plm::PathGate& gate = model_->gate();
    const fs::path sourceTextures = source->settings().texturesDir();
    const fs::path targetTextures = model_->settings().texturesDir();
    // The receiving textures folder may lie outside the project's folder: asked at the first
    // texture it would take.
    bool texturesAsked = false;
    bool texturesApproved = false;
    const std::string extension = Plm::ProjectResourceHandler::fileExtension();
    for (const fs::path& effectPath : effectPaths) {
        const std::shared_ptr<Plm::ProjectResourceHandler> handler = source->findHandler(effectPath);
        if (!handler) {
            notify(INotifier::Error, INotifier::Normal,
                   tr("Effect <b>%1</b> can't be copied by some internal reasons.").arg(richText(effectPath)));
            continue;
        }
        const fs::path copy = folder->path() / (folder->makeUniqueName(effectPath.stem().string(), extension) + extension);
        // Only regular files are copied: a FIFO or a device would hold the copy for good.
        std::string reason;
        if (!copyWithProgress(progress, gate, handler->path(), copy, reason)) {
            notify(INotifier::Error, INotifier::Normal,
                   tr("Effect <b>%1</b> can't be copied because of error:<br>%2")
                       .arg(richText(effectPath.stem()), QString::fromLocal8Bit(reason.c_str()).toHtmlEscaped()));
            continue;
        }
        result.effects.emplace_back(effectPath, copy);

        // A copy of the list: the copies and questions below run the event loop, where an update of an
        // effect open in the editor recomputes the handler's lists and frees the nodes a loop over them holds.
        const auto textures = handler->externals().textures;
        for (const fs::path& texture : textures) {
            const auto failed = [&](const QString& why) {
                const QString details = tr("When copying effect \"%1\"\nCan't copy texture \"%2\" because of following error:\n%3")
                                            .arg(toText(effectPath), toText(texture), why);
                notify(INotifier::Error, INotifier::Long,
                       tr("Can't copy texture <b>%1</b>. <a href=\"details\">Details...</a>").arg(richText(texture)),
                       [parent, details] {
                           QtExt::tell(parent, QtExt::Gravity::Information, tr("Can't copy texture"), details);
                       });
            };
            // The source project may come from anyone: the texture's name goes by the export's rules.
            const Plm::TextureCopy texturePaths = Plm::textureCopy(texture, sourceTextures, targetTextures);
            if (!texturePaths.refusal.empty()) {
                failed(sentence(texturePaths.refusal));
                continue;
            }
            const fs::path& from = texturePaths.source;
            const fs::path& to = texturePaths.destination;
            boost::system::error_code error;
            const fs::file_status status = fs::symlink_status(to, error);
            if (status.type() != fs::file_not_found) {
                if (error) {
                    failed(QString::fromLocal8Bit(error.message().c_str()));
                } else {
                    result.reusedTextures.push_back(to);
                }
                continue;
            }
            if (!std::exchange(texturesAsked, true)) {
                texturesApproved = approveFolder(targetTextures, tr("Copying effects"), [](const QString& resolved) {
                    return tr("The textures of the copied effects go into a folder outside this project's folder:"
                              "\n\n%1\n\nA project can come from anyone. Write into this folder for this project?")
                        .arg(resolved);
                });
                if (!model_) {
                    return;
                }
            }
            std::string why;
            if (!texturesApproved) {
                failed(sentence(Plm::PathGate::refusal(targetTextures)));
            } else if (!gate.createFolders(to.parent_path(), &why)) {
                failed(QString::fromLocal8Bit(why.c_str()));
            } else if (!copyWithProgress(progress, gate, from, to, reason)) {
                failed(QString::fromLocal8Bit(reason.c_str()));
            } else {
                result.textures.emplace_back(from, to);
            }
        }
    }

    progress.close();

    // The copies alone join the tree: nothing else is listed again.
    std::vector<Plm::ScannedEntry> copies;
    for (const auto& [from, to] : result.effects) {
        copies.push_back({to, false});
    }
    model_->addScanned(copies);
    updateAllWindows();
    const QString report = reportText(result);
    notify(INotifier::Success, INotifier::Normal,
           tr("%1 effects and %2 textures copied. %3 textures reused. <a href=\"details\">Details...</a>")
               .arg(result.effects.size())
               .arg(result.textures.size())
               .arg(result.reusedTextures.size()),
           [parent, report] { QtExt::tell(parent, QtExt::Gravity::Information, tr("Effects copy result"), report); });
}

} // namespace Ple
