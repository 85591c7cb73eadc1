/*
 * Finds a program's dialogs in two separate ways. One reads the C++ sources as text: comments and
 * literals are blanked, regular expressions pick out class heads, dialogs made in place and
 * questions, and each becomes a site with a key; a cached list of those sites then gives the set
 * of classes shown. The other maps the running executable as an ELF file, walks its symbol table
 * for type descriptions, and follows the loaded descriptions from base to base looking for
 * QDialog. The first knows classes by bare name, the second by qualified name.
 */
#include "qt_ext/testing/dialog_list.h"

#include <QDialog>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <cxxabi.h>
#include <elf.h>
#include <fcntl.h>
#include <fstream>
#include <link.h>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>

namespace fs = std::filesystem;

namespace QtExtTesting {

namespace {

// The folders of the sources read, and those below them that are not the program.
const char* const SourceFolders[] = {"editor", "libs"};
// Compared with a folder's own name at any depth, so libs/utils/qt_ext/testing is left out with
// all that lies below it.
const char* const NotTheProgram[] = {"tests", "testing", "benchmarks", "fuzz"};
// The telling and asking path's own box: each notice and question is its site.
const char* const ThePathsOwnBox = "libs/utils/qt_ext/notice.cpp";
// Qt's dialogs: what a class of the sources derives from, and what a site makes in place.
const QString QtDialogs = QStringLiteral("QDialog|QInputDialog|QColorDialog|QFileDialog|QProgressDialog|QFontDialog|"
                                         "QMessageBox|QWizard|QErrorMessage");

// The text with comments, strings and characters blanked out, lines kept.
std::string codeOf(const std::string& text)
{
    // Characters are overwritten in place, none added or dropped, so line numbers counted in the
    // result are those of the file.
    std::string code = text;
    size_t i = 0;
    const auto blank = [&code](size_t from, size_t to) {
        for (size_t k = from; k < to && k < code.size(); ++k) {
            if (code[k] != '\n') {
                code[k] = ' ';
            }
        }
    };
    // Each branch consumes a whole comment or literal before moving on, so a // inside a string or
    // a quote inside a comment starts nothing.
    while (i < code.size()) {
        if (code.compare(i, 2, "//") == 0) {
            const size_t end = code.find('\n', i);
            blank(i, end);
            i = end == std::string::npos ? code.size() : end;
        } else if (code.compare(i, 2, "/*") == 0) {
            const size_t end = code.find("*/", i + 2);
            blank(i, end == std::string::npos ? code.size() : end + 2);
            i = end == std::string::npos ? code.size() : end + 2;
        } else if (code.compare(i, 2, "R\"") == 0
                   && (i == 0 || !(std::isalnum(static_cast<unsigned char>(code[i - 1])) || code[i - 1] == '_'))) {
            // A raw string: R"delimiter( ... )delimiter"
            const size_t open = code.find('(', i + 2);
            // For R"x(a)x" the closing mark is )x" and is found at 5; positions 2 to 6 are
            // blanked, the last quote at 7 stays, and reading goes on at 8.
            const std::string close = ")" + code.substr(i + 2, open - i - 2) + "\"";
            const size_t end = open == std::string::npos ? std::string::npos : code.find(close, open);
            blank(i + 2, end == std::string::npos ? code.size() : end + close.size() - 1);
            i = end == std::string::npos ? code.size() : end + close.size();
        } else if (code[i] == '"' || code[i] == '\'') {
            const char quote = code[i];
            size_t end = i + 1;
            while (end < code.size() && code[end] != quote && code[end] != '\n') {
                // A backslash takes the next character with it, so an escaped quote does not end
                // the literal. An unended literal stops at its line's end.
                end += code[end] == '\\' ? 2 : 1;
            }
            blank(i + 1, end);
            i = end + 1;
        } else {
            ++i;
        }
    }
    return code;
}

// The line (from 0) that holds the offset.
int lineOf(const QString& code, qsizetype offset)
{
    return static_cast<int>(code.left(offset).count(QLatin1Char('\n')));
}

// The function whose definition starts last above the line: a line at the margin that names it
// before its "(".
std::string functionAbove(const QStringList& lines, int line)
{
    // Only lines with a letter, _ or ~ in the first column can start a definition; indented
    // statements and constructor initialisers are passed over.
    static const QRegularExpression start(
        QStringLiteral("^(?!namespace\\b|class\\b|struct\\b|using\\b|template\\b|enum\\b|"
                       "typedef\\b|static_assert\\b)[A-Za-z_~]"));
    static const QRegularExpression name(QStringLiteral("([A-Za-z_~][\\w~]*(?:::[A-Za-z_~][\\w~]*)*)\\s*\\("));
    // Walks upwards from the site. "void Form::save(int x)" gives "Form::save"; a margin line
    // without a name before "(" is skipped, and with none left the answer is "?".
    for (int k = line; k >= 0; --k) {
        if (start.match(lines[k]).hasMatch()) {
            const QRegularExpressionMatch found = name.match(lines[k]);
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
    // Every word between the colon and the brace, so "public Ui::Base" gives public, Ui and Base.
    // The extra words do no harm, as they are only looked up among dialog class names.
    QStringList baseWords;
    std::string where;
};

// The path is relative to the root with forward slashes, and the code is already blanked, so
// expressions run on it see no comment or literal text.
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
        for (auto it = fs::recursive_directory_iterator(root / top, error); !error && it != fs::end(it); it.increment(error)) {
            const std::string leaf = it->path().filename().string();
            if (it->is_directory(error)
                && std::find(std::begin(NotTheProgram), std::end(NotTheProgram), leaf) != std::end(NotTheProgram)) {
                // Has to come before the loop's increment, which would otherwise step into the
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
            sources.push_back({file, QString::fromStdString(codeOf(text.str()))});
        }
    }
    // Directory iteration has no specified order; sorting makes the result the same on every file
    // system.
    std::sort(sources.begin(), sources.end(), [](const ReadSource& a, const ReadSource& b) { return a.file < b.file; });
    return sources;
}

// The classes the sources declare with bases, their heads read across lines.
std::vector<DeclaredClass> declaredClasses(const std::vector<ReadSource>& sources)
{
    // The lookbehinds keep out "enum class Kind : int {", whose colon names a type and not a base.
    // The colon must not be the first half of "::", and the bases may run over several lines up to
    // the brace.
    static const QRegularExpression head(
        QStringLiteral("(?<!enum)(?<!enum\\s)\\b(?:class|struct)\\s+((?:\\w+\\s+)*?\\w+)\\s*(?:\\bfinal\\s*)?:(?!:)([^{;]*)\\{"));
    static const QRegularExpression word(QStringLiteral("\\w+"));
    std::vector<DeclaredClass> classes;
    for (const ReadSource& source : sources) {
        for (QRegularExpressionMatchIterator it = head.globalMatch(source.code); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const QStringList names = match.captured(1).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            if (names.isEmpty()) {
                continue;
            }
            DeclaredClass declared;
            // Words before the name, such as an export macro, are captured too: "class EXPORT Form
            // : public QDialog {" captures "EXPORT Form", and the last word is the name.
            declared.name = names.back().toStdString();
            for (QRegularExpressionMatchIterator w = word.globalMatch(match.captured(2)); w.hasNext();) {
                declared.baseWords << w.next().captured(0);
            }
            declared.where = source.file + ":" + std::to_string(lineOf(source.code, match.capturedStart(1)) + 1);
            classes.push_back(std::move(declared));
        }
    }
    return classes;
}

} // namespace

std::vector<DialogSite> dialogSites(const fs::path& root)
{
    // Four alternatives, each with one group for the class: new, a named variable, make_unique or
    // make_shared, and the static get functions. QtDialogs holds no groups of its own, which keeps
    // these numbers right.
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
    // A class can be read before its base. With A : B ahead of B : QDialog, the first pass lists
    // B, the second A, and the third finds nothing and ends the loop. A class is listed once at
    // most, so the loop must end.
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
            sites.push_back({"class " + classes[k].name, classes[k].where, classes[k].name});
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
            // Just one alternative matches at a time, so the first group that isn't empty holds
            // the class.
            for (int group = 1; group <= made.lastCapturedIndex() && kind.isEmpty(); ++group) {
                kind = made.captured(group);
            }
            found.push_back({made.capturedStart(0), kind.toStdString(), kind.toStdString()});
        }
        for (QRegularExpressionMatchIterator it = question.globalMatch(source.code); it.hasNext();) {
            // A question names no class at its site, so it is recorded as showing a QMessageBox.
            found.push_back({it.next().capturedStart(0), "question", "QMessageBox"});
        }
        std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.at < b.at; });
        for (const Found& site : found) {
            const int line = lineOf(source.code, site.at);
            std::string key = source.file + " " + functionAbove(lines, line) + ": " + site.kind;
            // The first QMessageBox in Form::save of editor/a.cpp has the key "editor/a.cpp
            // Form::save: QMessageBox", the next one the same with " #2". The line number stays
            // out of the key, so moving a function within its file leaves its keys as they were.
            const int number = ++count[key];
            if (number > 1) {
                key += " #" + std::to_string(number);
            }
            sites.push_back({key, source.file + ":" + std::to_string(line + 1), site.shows});
        }
    }
    std::sort(sites.begin(), sites.end(), [](const DialogSite& a, const DialogSite& b) { return a.key < b.key; });
    return sites;
}

const std::vector<DialogSite>& programDialogSites()
{
    // The sources are read at the first call and kept for the life of the process; later changes
    // on disk are not seen.
    static const std::vector<DialogSite> sites = dialogSites(CORVANE_SOURCE_DIR);
    return sites;
}

std::vector<std::string> programDialogClasses()
{
    std::set<std::string> classes;
    for (const DialogSite& site : programDialogSites()) {
        // Both forms of a question's key are dropped, plain and numbered, so QMessageBox is in the
        // result only when some other site makes one.
        if (!site.key.ends_with(": question") && site.key.find(": question #") == std::string::npos) {
            classes.insert(site.shows);
        }
    }
    return {classes.begin(), classes.end()};
}

std::string lastPartOf(const std::string& qualified)
{
    std::string name = qualified;
    // Template arguments, and the scopes before the last.
    if (const size_t open = name.find('<'); open != std::string::npos) {
        name.resize(open);
    }
    // Read from the end, ")" opens a level and "(" closes it, so a "::" inside parentheses is not
    // taken for a scope. In "Ple::(anonymous namespace)::Form" the first "::" met at depth 0
    // stands before Form.
    int depth = 0;
    for (size_t k = name.size(); k-- > 0;) {
        depth += name[k] == ')' ? 1 : name[k] == '(' ? -1 : 0;
        if (depth == 0 && k > 0 && name[k] == ':' && name[k - 1] == ':') {
            return name.substr(k + 1);
        }
    }
    return name;
}

namespace {

// The name of a type as the program spells it ("Ple::Form").
std::string demangled(const std::type_info& type)
{
    const char* mangled = type.name();
    if (*mangled == '*') {
        ++mangled; // a type of internal linkage
    }
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter.
    // "N3Ple4FormE" becomes "Ple::Form"; a name it cannot read is returned mangled.
    const std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

// Whether the class derives from the base, at any depth.
bool derivesFrom(const std::type_info& type, const std::type_info& base, int depth = 0)
{
    // Each step to a base adds one to the depth, and this bound ends the recursion whatever the
    // descriptions hold.
    if (depth > 64) {
        return false;
    }
    // The Itanium C++ ABI describes a class with a single public, non-virtual base by this type
    // and other derived classes by the one below. A class without bases is neither and falls
    // through to false. The type itself is never compared, so QDialog does not derive from QDialog
    // here.
    if (const auto* single = dynamic_cast<const abi::__si_class_type_info*>(&type)) {
        return *single->__base_type == base || derivesFrom(*single->__base_type, base, depth + 1);
    }
    if (const auto* multiple = dynamic_cast<const abi::__vmi_class_type_info*>(&type)) {
        for (unsigned k = 0; k < multiple->__base_count; ++k) {
            const std::type_info& each = *multiple->__base_info[k].__base_type;
            if (each == base || derivesFrom(each, base, depth + 1)) {
                return true;
            }
        }
    }
    return false;
}

// Where the program's own image is loaded: the first object dl_iterate_phdr names.
uintptr_t programLoadAddress()
{
    uintptr_t address = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            *static_cast<uintptr_t*>(data) = info->dlpi_addr;
            // A value other than zero stops the iteration after the first object. The address is 0
            // for a program linked at a fixed place, whose symbol values are then already final.
            return 1;
        },
        &address);
    return address;
}

// The program's file, mapped for reading while it lives.
class MappedProgram {
public:
    MappedProgram()
    {
        const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
        struct stat status {};
        if (fd >= 0 && ::fstat(fd, &status) == 0 && status.st_size > 0) {
            size_ = static_cast<size_t>(status.st_size);
            // The mapping outlives the descriptor, which is why the file can be closed right
            // after. On failure data_ stays null, and at() then answers null for every offset.
            void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
            data_ = mapped == MAP_FAILED ? nullptr : static_cast<const unsigned char*>(mapped);
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    ~MappedProgram()
    {
        if (data_) {
            ::munmap(const_cast<unsigned char*>(data_), size_);
        }
    }
    // A copy would unmap the same memory a second time.
    MappedProgram(const MappedProgram&) = delete;
    MappedProgram& operator=(const MappedProgram&) = delete;

    // The object of the type at the offset, when the file holds it whole.
    template <typename T>
    const T* at(uint64_t offset, uint64_t count = 1) const
    {
        // The offset is checked before it is subtracted, so size_ - offset cannot wrap. In a file
        // of 100 bytes, a 24-byte symbol at 90 gives null, as only 10 bytes remain. The pointer is
        // good only while this object lives.
        return data_ && offset <= size_ && count * sizeof(T) <= size_ - offset
                   ? reinterpret_cast<const T*>(data_ + offset)
                   : nullptr;
    }

private:
    const unsigned char* data_ = nullptr;
    size_t size_ = 0;
};

} // namespace

std::vector<std::string> dialogClassesOfThisProgram()
{
    const MappedProgram program;
    const auto* header = program.at<Elf64_Ehdr>(0);
    // The structures read below are the 64-bit ones, so another class of ELF file gives an empty
    // list, as do the other failures in this function.
    if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64) {
        return {};
    }
    const auto* sections = program.at<Elf64_Shdr>(header->e_shoff, header->e_shnum);
    if (!sections) {
        return {};
    }
    // The full symbol table, or the dynamic one of a stripped program.
    const Elf64_Shdr* table = nullptr;
    // The outer loop makes the full table win wherever it stands among the sections; the dynamic
    // one is looked for only when there is none.
    for (unsigned type : {unsigned(SHT_SYMTAB), unsigned(SHT_DYNSYM)}) {
        for (unsigned k = 0; k < header->e_shnum && !table; ++k) {
            if (sections[k].sh_type == type && sections[k].sh_link < header->e_shnum) {
                table = &sections[k];
            }
        }
    }
    // The symbols are walked as an array, so the table's entry size has to equal the structure's.
    if (!table || table->sh_entsize != sizeof(Elf64_Sym)) {
        return {};
    }
    // For a symbol table, sh_link is the index of the section with its names; the search above has
    // already checked its range.
    const Elf64_Shdr& names = sections[table->sh_link];
    const uint64_t count = table->sh_size / sizeof(Elf64_Sym);
    const auto* symbols = program.at<Elf64_Sym>(table->sh_offset, count);
    const auto* text = program.at<char>(names.sh_offset, names.sh_size);
    if (!symbols || !text) {
        return {};
    }
    const uintptr_t load = programLoadAddress();
    std::set<std::string> found;
    for (uint64_t k = 0; k < count; ++k) {
        // The section index is checked before it is used, which also drops reserved ones such as
        // SHN_ABS. The section must be loaded (SHF_ALLOC), because the symbol's address is read in
        // memory further down.
        const Elf64_Sym& symbol = symbols[k];
        // A type's description that the program defines: "_ZTI" and the type's mangled name.
        if (symbol.st_shndx == SHN_UNDEF || symbol.st_shndx >= header->e_shnum
            || (sections[symbol.st_shndx].sh_flags & SHF_ALLOC) == 0 || ELF64_ST_TYPE(symbol.st_info) != STT_OBJECT
            || symbol.st_name >= names.sh_size || std::strncmp(text + symbol.st_name, "_ZTI", 4) != 0
            || symbol.st_size < sizeof(std::type_info)) {
            continue;
        }
        // A linker's own symbols beside the description (the entry of its address, "$got") are no description.
        if (std::strchr(text + symbol.st_name, '$')) {
            continue;
        }
        // Read from memory and not from the mapped file, since the loader fills in the pointers to
        // the bases and to the virtual table. With a load address of 0x555555554000 and a value of
        // 0x3d10, the description is at 0x555555557d10.
        const auto* type = reinterpret_cast<const std::type_info*>(load + symbol.st_value);
        // Descriptions of pointers, enums and other types that are not classes share the "_ZTI"
        // prefix; the cast drops them.
        if (dynamic_cast<const abi::__class_type_info*>(type) && derivesFrom(*type, typeid(QDialog))) {
            found.insert(demangled(*type));
        }
    }
    // The set gives the sorted order and joins classes whose demangled names are equal, such as
    // two of one name in the anonymous namespaces of different files.
    return {found.begin(), found.end()};
}

} // namespace QtExtTesting
