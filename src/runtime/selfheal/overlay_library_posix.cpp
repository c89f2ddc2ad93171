/*
 * Wraps the dynamic loader and adds a check that an ELF file is complete before it is mapped.
 * library_cut_short_reason compares the extents named in the file's own headers with its real
 * size, because touching a mapped page beyond the end of a file raises SIGBUS instead of returning
 * an error. It answers "" for a file that it cannot open or that is not ELF, and leaves those to
 * dlopen's message.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "runtime/selfheal/overlay_platform.h"

namespace kelvarune {

namespace {

// Reads exactly `size` bytes at `offset`; false when the file holds fewer.
bool read_at(int fd, void* out, size_t size, uint64_t offset) {
    uint8_t* p = static_cast<uint8_t*>(out);
    while (size > 0) {
        // pread may deliver less than asked, hence the loop; 0 means the end of the file.
        const ssize_t n = pread(fd, p, size, static_cast<off_t>(offset));
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

// A table of `count` entries of `entry` bytes at `offset` lies within `size` bytes.
bool table_fits(uint64_t offset, uint64_t count, uint64_t entry, uint64_t size) {
    // Testing the offset first keeps size - offset from wrapping. Nine entries of 56 bytes at
    // offset 64 need 504 bytes there, so a size of 568 passes and 567 fails.
    return offset <= size && count * entry <= size - offset;
}

std::string cut_short_reason(int fd, uint64_t size) {
    ElfW(Ehdr) header;
    // Too short even for the four magic bytes: a file holding a beginning of them counts as cut
    // short, and so does an empty one, which matches over zero bytes.
    if (size < SELFMAG) {
        char magic[SELFMAG] = {};
        const bool prefix = read_at(fd, magic, static_cast<size_t>(size), 0) && std::memcmp(magic, ELFMAG, size) == 0;
        return prefix ? "the file ends inside its ELF header" : "";
    }
    if (!read_at(fd, header.e_ident, SELFMAG, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return "";
    if (!read_at(fd, &header, sizeof header, 0)) return "the file ends inside its ELF header";
    if (!table_fits(header.e_phoff, header.e_phnum, header.e_phentsize, size))
        return "the file ends before its program headers do";
    // Linkers commonly place this table near the end of the file, so a missing tail often shows
    // here.
    if (!table_fits(header.e_shoff, header.e_shnum, header.e_shentsize, size))
        return "the file ends before its section headers do";
    for (uint64_t i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment;
        // Entries smaller than the structure would make the read run into the next entry.
        if (header.e_phentsize < sizeof segment ||
            !read_at(fd, &segment, sizeof segment, header.e_phoff + i * header.e_phentsize))
            return "its program headers cannot be read";
        if (!table_fits(segment.p_offset, 1, segment.p_filesz, size)) return "the file ends inside a segment";
    }
    return "";
}

}  // namespace

void* library_open(const std::string& path, std::string* error) {
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a run. RTLD_LOCAL
    // keeps the exports that overlays have in common, such as overlay_init, out of symbol lookup
    // for libraries loaded later.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library && error) {
        const char* why = dlerror();
        *error = why ? why : "unknown error";
    }
    return library;
}

void* library_symbol(void* library, const char* name) { return dlsym(library, name); }

void library_close(void* library) { dlclose(library); }

std::string library_cut_short_reason(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";  // the loader names what is wrong with the file
    struct stat st;
    const std::string why = fstat(fd, &st) == 0 ? cut_short_reason(fd, static_cast<uint64_t>(st.st_size)) : "";
    close(fd);
    return why;
}

// The result is dropped, so removing a file that is already gone is no error.
void remove_file(const std::string& path) { unlink(path.c_str()); }

}  // namespace kelvarune
