#pragma once

class QString;

namespace Ple {

// What an export queue shows and asks while it runs. The export dialog implements it over its
// widgets; tests implement it over a record. Every member is called on the queue's thread.
class ExportQueueHost {
public:
    enum class Replace { No, Yes, YesToAll };

    virtual ~ExportQueueHost() = default;

    // What the front item does: its effect (the folder below the resources folder and the file
    // name), or the step of its long work (a post-export command, a texture copy).
    virtual void showStatus(const QString& text) = 0;
    // The items written and failed of all the queue held, after each change.
    virtual void showProgress(int written, int failed, int total) = 0;
    // A message about an item, by the item's file name: a failure, or a program's warnings.
    virtual void showMessage(const QString& fileName, const QString& message) = 0;
    // Whether the project's post-export command may run; asked once per command and run, only
    // while the command is not confirmed for the project.
    virtual bool askCommand(const QString& command) = 0;
    // Whether the export may write into a folder outside the project's folder; asked alike.
    virtual bool askFolder(const QString& folder) = 0;
    // Whether the export may replace a file that is no earlier export; YesToAll answers it for
    // every file of the run.
    virtual Replace askReplace(const QString& file) = 0;
    // An exported text has been handed to its target, written or not, and the queue has gone on.
    virtual void resultHandled() = 0;
    // Every item has ended; called once.
    virtual void runFinished() = 0;
};

} // namespace Ple
