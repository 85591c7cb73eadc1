#include "qt_ext/testing/dialog_classes.h"

#include <QDialog>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <memory>
#include <set>
#include <sys/mman.h>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>

namespace QtExtTesting {

std::string lastPartOf(const std::string& qualified)
{
    // Template arguments, and the scopes before the last.
    const std::string name = withoutArguments(qualified);
    int depth = 0;
    for (size_t k = name.size(); k-- > 0;) {
        depth += name[k] == ')' ? 1 : name[k] == '(' ? -1 : 0;
        if (depth == 0 && k > 0 && name[k] == ':' && name[k - 1] == ':') {
            return name.substr(k + 1);
        }
    }
    return name;
}

std::string withoutArguments(const std::string& qualified)
{
    std::string name;
    int depth = 0;
    for (const char c : qualified) {
        depth += c == '<' ? 1 : 0;
        if (depth == 0) {
            name += c;
        }
        depth -= c == '>' && depth > 0 ? 1 : 0;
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
    const std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

// Whether the class derives from the base, at any depth.
bool derivesFrom(const std::type_info& type, const std::type_info& base, int depth = 0)
{
    if (depth > 64) {
        return false;
    }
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
    MappedProgram(const MappedProgram&) = delete;
    MappedProgram& operator=(const MappedProgram&) = delete;

    // The object of the type at the offset, when the file holds it whole.
    template <typename T>
    const T* at(uint64_t offset, uint64_t count = 1) const
    {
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
    if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64) {
        return {};
    }
    const auto* sections = program.at<Elf64_Shdr>(header->e_shoff, header->e_shnum);
    if (!sections) {
        return {};
    }
    // The full symbol table, or the dynamic one of a stripped program.
    const Elf64_Shdr* table = nullptr;
    for (unsigned type : {unsigned(SHT_SYMTAB), unsigned(SHT_DYNSYM)}) {
        for (unsigned k = 0; k < header->e_shnum && !table; ++k) {
            if (sections[k].sh_type == type && sections[k].sh_link < header->e_shnum) {
                table = &sections[k];
            }
        }
    }
    if (!table || table->sh_entsize != sizeof(Elf64_Sym)) {
        return {};
    }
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
        const auto* type = reinterpret_cast<const std::type_info*>(load + symbol.st_value);
        if (dynamic_cast<const abi::__class_type_info*>(type) && derivesFrom(*type, typeid(QDialog))) {
            found.insert(demangled(*type));
        }
    }
    return {found.begin(), found.end()};
}

} // namespace QtExtTesting
