/*
 * Finds the dialogs of the program by reading its C++ sources as text and matching regular
 * expressions. readSources gathers the files, declaredClasses takes from them the classes that
 * have bases, with scopesAt giving the full names, and dialogSites joins these with the dialogs
 * made in place and the questions into one sorted list. Classes are matched by unqualified name,
 * as words in a base list. programDialogSites keeps the list of the built tree for the life of the
 * process, and programDialogClasses reduces it to the class names the dialog watcher asks for.
 */
#include "common/widgets/testing/dialog_list.h"

#include "qt_ext/testing/box_fence.h"
#include "source_scan/source_scan.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace WidgetTesting {

namespace {

// The folders of the sources read, and those below them that are not the program.
const char* const SourceFolders[] = {"editor", "libs"};
// Compared with a folder's whole name at any depth, so "testing" leaves out libs/utils/testing and
// everything below it.
const char* const NotTheProgram[] = {"tests", "testing", "benchmarks", "fuzz"};
// The telling and asking path's own box: each notice and question is its site.
const char* const ThePathsOwnBox = "libs/utils/qt_ext/notice.cpp";
// Qt's dialogs: what a class of the sources derives from, and what a site makes in place.
const QString QtDialogs = QStringLiteral("QDialog|QInputDialog|QColorDialog|QFileDialog|QProgressDialog|QFontDialog|"
                                         "QMessageBox|QWizard|QErrorMessage");

// The line (from 0) that holds the offset.
int lineOf(const QString& code, qsizetype offset)
{
    return static_cast<int>(code.left(offset).count(QLatin1Char('\n')));
}

// The function whose definition starts last above the line: a line at the margin that names it
// before its "(".
std::string functionAbove(const QStringList& lines, int line)
{
    // Indented lines fail at the first character, which keeps the statements of a body from being
    // taken for a definition. The word boundaries let a name that merely begins with a keyword
    // through, such as "classify(".
    static const QRegularExpression start(
        QStringLiteral("^(?!namespace\\b|class\\b|struct\\b|using\\b|template\\b|enum\\b|"
                       "typedef\\b|static_assert\\b)[A-Za-z_~]"));
    // Takes the first name directly before a "(": "void Form::open(int mode)" gives "Form::open".
    static const QRegularExpression name(QStringLiteral("([A-Za-z_~][\\w~]*(?:::[A-Za-z_~][\\w~]*)*)\\s*\\("));
    for (int k = line; k >= 0; --k) {
        if (start.match(lines[k]).hasMatch()) {
            const QRegularExpressionMatch found = name.match(lines[k]);
            // A margin line without a name before "(", such as a return type on a line of its own
            // or a variable, does not end the search; it goes on upwards.
            if (found.hasMatch()) {
                return found.captured(1).toStdString();
            }
        }
    }
    return "?";
}

// A class of the sources with the names its bases' declaration holds.
struct DeclaredClass {
    std::string name;
    std::string qualified; // with the namespaces and classes around it, as the compiler names it
    // Every word of the base list, access keywords and namespaces included: "public Ui::Base"
    // gives public, Ui and Base. The extra words do no harm as long as no dialog class bears such
    // a name.
    QStringList baseWords;
    std::string where;
};

// The namespaces and classes around each of the offsets (sorted), as the compiler names them
// ("Ple::(anonymous namespace)::Outer"): one pass over the code's braces, each '{' taken by the
// head before it (from the last ';', '{' or '}', preprocessor lines aside). A function's or any
// other block adds no name.
std::vector<std::string> scopesAt(const QString& code, const std::vector<qsizetype>& offsets)
{
    // Anchored at the end of the head, so only a namespace opened by this very brace matches. An
    // empty capture means an anonymous one; "namespace A::B" stays one entry, "A::B".
    static const QRegularExpression namespaceHead(QStringLiteral("\\bnamespace\\s*([\\w:]*)\\s*$"));
    // The last word before "final", the base list or the end is the name, so a macro between the
    // keyword and the name is skipped. The lookbehinds keep "enum class" out.
    static const QRegularExpression classHead(
        QStringLiteral("(?<!enum)(?<!enum\\s)\\b(?:class|struct|union)\\s+(?:\\w+\\s+)*?(\\w+)\\s*(?:\\bfinal\\s*)?(?::(?!:)[^{]*)?$"));
    static const QRegularExpression preprocessorLine(QStringLiteral("^\\s*#[^\\n]*$"), QRegularExpression::MultilineOption);
    std::vector<std::string> scopes;
    std::vector<QString> stack;
    qsizetype headStart = 0;
    size_t next = 0;
    // Runs one step past the last character so that an offset at the very end still gets its
    // scope, and stops early once every offset has one.
    for (qsizetype at = 0; at <= code.size() && next < offsets.size(); ++at) {
        // The scope is taken before the character at the offset is handled, so a class whose
        // keyword stands there is not counted as its own scope. Equal offsets each get an entry,
        // which keeps the result parallel to the offsets.
        while (next < offsets.size() && offsets[next] == at) {
            QStringList named;
            for (const QString& part : stack) {
                if (!part.isEmpty()) {
                    named << part;
                }
            }
            scopes.push_back(named.join(QStringLiteral("::")).toStdString());
            ++next;
        }
        if (at == code.size()) {
            break;
        }
        const QChar c = code[at];
        if (c == QLatin1Char('{')) {
            QString head = code.mid(headStart, at - headStart);
            head.remove(preprocessorLine);
            head = head.trimmed();
            QString name;
            if (const QRegularExpressionMatch space = namespaceHead.match(head); space.hasMatch()) {
                name = space.captured(1).isEmpty() ? QStringLiteral("(anonymous namespace)") : space.captured(1);
            } else if (const QRegularExpressionMatch type = classHead.match(head); type.hasMatch()) {
                name = type.captured(1);
            }
            // A block without a name is pushed too, as an empty string, so that its "}" takes off
            // its own entry and not that of the namespace or class around it.
            stack.push_back(name);
        } else if (c == QLatin1Char('}') && !stack.empty()) {
            stack.pop_back();
        }
        if (c == QLatin1Char('{') || c == QLatin1Char('}') || c == QLatin1Char(';')) {
            headStart = at + 1;
        }
    }
    return scopes;
}

// One source file: its path below the root, with forward slashes, and its text as
// SourceScan::codeOf returns it. Lines are counted in that text, so a site's line is right only
// while codeOf keeps the line breaks.
struct ReadSource {
    std::string file;
    QString code;
};

std::vector<ReadSource> readSources(const fs::path& root)
{
    std::vector<ReadSource> sources;
    for (const char* top : SourceFolders) {
        std::error_code error;
        if (!fs::is_directory(root / top, error)) {
            continue;
        }
        // With the error_code overloads a failure to open or step does not throw: it ends the walk
        // of this top folder, and the files read so far are kept.
        for (auto it = fs::recursive_directory_iterator(root / top, error); !error && it != fs::end(it); it.increment(error)) {
            const std::string leaf = it->path().filename().string();
            if (it->is_directory(error)
                && std::find(std::begin(NotTheProgram), std::end(NotTheProgram), leaf) != std::end(NotTheProgram)) {
                // Must come before the next increment, which would otherwise go down into the
                // folder.
                it.disable_recursion_pending();
                continue;
            }
            const std::string extension = it->path().extension().string();
            const std::string file = it->path().lexically_relative(root).generic_string();
            if ((extension != ".cpp" && extension != ".h") || file == ThePathsOwnBox) {
                continue;
            }
            std::stringstream text;
            text << std::ifstream(it->path(), std::ios::binary).rdbuf();
            sources.push_back({file, QString::fromStdString(SourceScan::codeOf(text.str()))});
        }
    }
    // A directory iterator gives its entries in no specified order; sorting makes the classes and
    // sites come up in the same order on each run.
    std::sort(sources.begin(), sources.end(), [](const ReadSource& a, const ReadSource& b) { return a.file < b.file; });
    return sources;
}

// The classes the sources declare with bases, their heads read across lines.
std::vector<DeclaredClass> declaredClasses(const std::vector<ReadSource>& sources)
{
    // Needs a single ":" and a "{" with no ";" between them, so forward declarations and classes
    // without bases are passed over; those can't derive from a dialog.
    static const QRegularExpression head(
        QStringLiteral("(?<!enum)(?<!enum\\s)\\b(?:class|struct)\\s+((?:\\w+\\s+)*?\\w+)\\s*(?:\\bfinal\\s*)?:(?!:)([^{;]*)\\{"));
    static const QRegularExpression word(QStringLiteral("\\w+"));
    std::vector<DeclaredClass> classes;
    for (const ReadSource& source : sources) {
        const size_t first = classes.size();
        std::vector<qsizetype> offsets;
        for (QRegularExpressionMatchIterator it = head.globalMatch(source.code); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const QStringList names = match.captured(1).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            if (names.isEmpty()) {
                continue;
            }
            DeclaredClass declared;
            declared.name = names.back().toStdString();
            for (QRegularExpressionMatchIterator w = word.globalMatch(match.captured(2)); w.hasNext();) {
                declared.baseWords << w.next().captured(0);
            }
            declared.where = source.file + ":" + std::to_string(lineOf(source.code, match.capturedStart(1)) + 1);
            classes.push_back(std::move(declared));
            // The offset of the keyword, not of the name. Matches come in ascending order, as
            // scopesAt requires.
            offsets.push_back(match.capturedStart(0));
        }
        const std::vector<std::string> scopes = scopesAt(source.code, offsets);
        // The scopes cover this file's classes alone, while classes holds those of earlier files
        // too, hence the shift by first.
        for (size_t k = first; k < classes.size(); ++k) {
            const std::string& scope = scopes[k - first];
            classes[k].qualified = scope.empty() ? classes[k].name : scope + "::" + classes[k].name;
        }
    }
    return classes;
}

} // namespace

std::vector<DialogSite> dialogSites(const fs::path& root)
{
    // One capture group for each form: made by new, declared as a variable, made by make_unique or
    // make_shared, and a static get function.
    static const QRegularExpression madeInPlace(
        QStringLiteral("\\bnew\\s+(") + QtDialogs + QStringLiteral(")\\s*[({]|\\b(") + QtDialogs
        + QStringLiteral(")\\s+\\w+\\s*[({]|\\bmake_(?:unique|shared)\\s*<\\s*(") + QtDialogs
        + QStringLiteral(")\\s*>|\\b(QColorDialog|QFileDialog|QInputDialog|QFontDialog)\\s*::\\s*get\\w+\\s*\\("));
    static const QRegularExpression question(QStringLiteral("\\bQtExt\\s*::\\s*(?:ask|openQuestion)\\s*\\("));
    const std::vector<ReadSource> sources = readSources(root);
    std::vector<DialogSite> sites;

    // The dialog classes: derived from a dialog of Qt's, or from another dialog class, until no
    // more are found.
    const std::vector<DeclaredClass> classes = declaredClasses(sources);
    QStringList dialogTypes = QtDialogs.split(QLatin1Char('|'));
    std::vector<bool> listed(classes.size(), false);
    // Repeats until a pass adds nothing, because a class may be read before its base. With B
    // derived from A and A from QDialog, and B read first, the first pass lists A, the second B,
    // and the third ends the loop. The listed flags let each declaration in once, so the loop must
    // end.
    for (bool grew = true; grew;) {
        grew = false;
        for (size_t k = 0; k < classes.size(); ++k) {
            const QString name = QString::fromStdString(classes[k].name);
            if (listed[k] || !std::any_of(classes[k].baseWords.begin(), classes[k].baseWords.end(),
                                          [&](const QString& word) { return dialogTypes.contains(word); })) {
                continue;
            }
            listed[k] = true;
            grew = true;
            dialogTypes << name;
            sites.push_back({"class " + classes[k].name, classes[k].where, classes[k].name, classes[k].qualified});
        }
    }

    // The dialogs made in place and the questions, numbered from the second of one kind in one
    // function.
    for (const ReadSource& source : sources) {
        const QStringList lines = source.code.split(QLatin1Char('\n'));
        std::map<std::string, int> count;
        struct Found {
            qsizetype at;
            std::string kind;
            std::string shows;
        };
        std::vector<Found> found;
        for (QRegularExpressionMatchIterator it = madeInPlace.globalMatch(source.code); it.hasNext();) {
            const QRegularExpressionMatch made = it.next();
            QString kind;
            // Only the group of the form that matched holds text; for
            // "QFileDialog::getOpenFileName(" groups 1 to 3 are empty and group 4 gives
            // QFileDialog.
            for (int group = 1; group <= made.lastCapturedIndex() && kind.isEmpty(); ++group) {
                kind = made.captured(group);
            }
            found.push_back({made.capturedStart(0), kind.toStdString(), kind.toStdString()});
        }
        for (QRegularExpressionMatchIterator it = question.globalMatch(source.code); it.hasNext();) {
            found.push_back({it.next().capturedStart(0), "question", "QMessageBox"});
        }
        std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.at < b.at; });
        for (const Found& site : found) {
            const int line = lineOf(source.code, site.at);
            std::string key = source.file + " " + functionAbove(lines, line) + ": " + site.kind;
            // Counted under the key without its number: the second QDialog in Form::open of
            // editor/a.cpp becomes "editor/a.cpp Form::open: QDialog #2", and the first stays
            // bare. Overloads share a name and so share the count.
            const int number = ++count[key];
            if (number > 1) {
                key += " #" + std::to_string(number);
            }
            sites.push_back({key, source.file + ":" + std::to_string(line + 1), site.shows, site.shows});
        }
    }
    // The order is that of plain text, so "#10" comes before "#2".
    std::sort(sites.begin(), sites.end(), [](const DialogSite& a, const DialogSite& b) { return a.key < b.key; });
    return sites;
}

const std::vector<DialogSite>& programDialogSites()
{
    // The first call reads the whole tree; later calls return the same vector, so the reference
    // stays valid until static objects are destroyed.
    static const std::vector<DialogSite> sites = dialogSites(CORVANE_SOURCE_DIR);
    return sites;
}

std::vector<std::string> programDialogClasses()
{
    std::set<std::string> classes;
    for (const DialogSite& site : programDialogSites()) {
        // A question shows the telling path's box, so its QMessageBox must not enter the list on
        // that account; a QMessageBox made in place still does. The two tests cover the first
        // question of a function and the numbered ones.
        if (!site.key.ends_with(": question") && site.key.find(": question #") == std::string::npos) {
            classes.insert(site.qualified);
        }
    }
    return {classes.begin(), classes.end()};
}

void watchProgramDialogs()
{
    // Hands over the function, not its result, so it is the watcher that decides when the sources
    // are read.
    QtExtTesting::watchShownDialogs(&programDialogClasses);
}

} // namespace WidgetTesting
