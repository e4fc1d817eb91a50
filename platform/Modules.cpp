/*
 * Loads the program's own shared modules by short name and hands out their entry points. A name
 * becomes a file in the module folder. open() checks that file's ELF headers against its size
 * before dlopen, so a cut-short file is refused with a message rather than mapped. Each handle is
 * kept in a process-wide map keyed by path and is not closed here. entry() opens on demand and
 * looks up a symbol, isLoaded() only consults the map, and setFolder() redirects every later path.
 */
#include "Modules.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

std::map<QString, void*>& handles()
{
    // The map is keyed by full path, so after setFolder a module is loaded again from the new
    // place instead of reusing the old handle.
    static std::map<QString, void*> loaded;
    return loaded;
}

QString& folderOverride()
{
    static QString folder;
    return folder;
}

// Installed below the program's prefix; run from the build tree, the build's own folder. The
// program's file is asked of the system: the window module is loaded before any application
// object exists.
QString moduleFolder()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    // Example: a program in /usr/bin gives /usr/bin/../lib/quillaro, which is cleaned to
    // /usr/lib/quillaro.
    const QString installed = QFileInfo(program).path() + QStringLiteral("/../lib/quillaro");
    if (QFileInfo(installed).isDir())
        return QDir::cleanPath(installed);
    return QStringLiteral(QUILLARO_BUILD_MODULES);
}

QString shortText(qint64 size, const char* what, quint64 end)
{
    return QStringLiteral("file too short: ") + QString::number(size) + QStringLiteral(" bytes, but ")
           + QString::number(end) + QStringLiteral(" are needed for ") + QString::fromLatin1(what);
}

// Why the loader must not map the file; empty when it may. A file cut short (a copy that broke
// off, a full disk) would be mapped all the same, and reading a page beyond its end kills the
// program (SIGBUS): every part its headers name must be in the file.
QString damage(int fd)
{
    struct stat st = {};
    if (::fstat(fd, &st) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("it is not a regular file");
    const qint64 size = st.st_size;
    ElfW(Ehdr) header = {};
    // A file smaller than the ELF header, or a short read, is reported as too short.
    if (size < qint64(sizeof header) || ::pread(fd, &header, sizeof header, 0) != qint64(sizeof header))
        return shortText(size, "its ELF header", sizeof header);
    // Only 64-bit ELF files whose program header entries have this system's size pass, because
    // those entries are read below as ElfW(Phdr).
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
        || header.e_phentsize != sizeof(ElfW(Phdr)))
        return QStringLiteral("it is no shared library of this system");
    // The sums are done in 64-bit unsigned arithmetic. Example: e_phoff 64 with 9 entries of 56
    // bytes needs 64 + 504 = 568 bytes.
    const quint64 headersEnd = quint64(header.e_phoff) + quint64(header.e_phnum) * sizeof(ElfW(Phdr));
    if (headersEnd > quint64(size))
        return shortText(size, "its program headers", headersEnd);
    // Section headers are only checked for fitting in the file; with a count of zero, only their
    // offset has to fit.
    const quint64 sectionsEnd = quint64(header.e_shoff) + quint64(header.e_shnum) * header.e_shentsize;
    if (sectionsEnd > quint64(size))
        return shortText(size, "its section headers", sectionsEnd);
    for (int i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment = {};
        const off_t at = off_t(header.e_phoff + quint64(i) * sizeof segment);
        if (::pread(fd, &segment, sizeof segment, at) != qint64(sizeof segment))
            return shortText(size, "its program headers", headersEnd);
        const quint64 end = quint64(segment.p_offset) + quint64(segment.p_filesz);
        // Only loadable segments are mapped by the loader, and p_filesz is their part that comes
        // from the file, so only those bytes must be present.
        if (segment.p_type == PT_LOAD && end > quint64(size))
            return shortText(size, "a part it loads", end);
    }
    return {};
}

QString damage(const QString& file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    const QString why = damage(fd);
    ::close(fd);
    return why;
}

QString cannotLoad(const QString& file, const QString& why)
{
    return QStringLiteral("the program's module ") + file + QStringLiteral(" cannot be loaded: ") + why;
}

void* open(const QString& module, QString* error)
{
    const QString file = Modules::path(module);
    // operator[] inserts a null entry for an unseen path. A failed load leaves that null, so the
    // next call tries again, and isLoaded checks the pointer as well.
    if (void* handle = handles()[file])
        return handle;
    const QString damaged = damage(file);
    if (!damaged.isEmpty()) {
        *error = cannotLoad(file, damaged);
        return nullptr;
    }
    // RTLD_NOW resolves every symbol at load, so an unresolved symbol fails here with dlerror's
    // text; RTLD_LOCAL keeps the module's symbols out of other modules' lookups.
    void* handle = ::dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        *error = cannotLoad(file, QString::fromLocal8Bit(why ? why : "unknown reason"));
        return nullptr;
    }
    handles()[file] = handle;
    return handle;
}

} // namespace

QString Modules::path(const QString& module)
{
    // Example: module "ui" in /usr/lib/quillaro gives /usr/lib/quillaro/libquillaro_ui.so.
    return moduleFolder() + QStringLiteral("/libquillaro_") + module + QStringLiteral(".so");
}

void* Modules::entry(const QString& module, const char* name, QString* error)
{
    void* handle = open(module, error);
    if (!handle)
        return nullptr;
    void* found = ::dlsym(handle, name);
    // A missing symbol leaves the module loaded; the message names both the file and the entry.
    if (!found)
        *error = QStringLiteral("the program's module ") + path(module)
                 + QStringLiteral(" has no entry point ") + QString::fromLatin1(name);
    return found;
}

bool Modules::isLoaded(const QString& module)
{
    const auto it = handles().find(path(module));
    return it != handles().end() && it->second;
}

// The folder applies from the next path() on; an empty folder returns to the automatic choice, and
// modules already loaded stay under their old paths.
void Modules::setFolder(const QString& folder) { folderOverride() = folder; }
