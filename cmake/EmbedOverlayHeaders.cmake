# cmake -DROOT=<source tree> -DOUT=<file.cpp> -DFILES=<a|b|...> -P EmbedOverlayHeaders.cmake
# Writes the C++ file that holds the bytes of each header, named by its path below ROOT, as the
# rows of overlay_header_files() (runtime/selfheal/overlay_headers.h).
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" files "${FILES}")
set(arrays "")
set(rows "")
set(index 0)
foreach(file ${files})
  file(READ ${ROOT}/${file} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "(..)" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND arrays "constexpr char kFile${index}[] = {${bytes}};\n")
  string(APPEND rows "    {\"${file}\", std::string_view(kFile${index}, ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE ${OUT} "// Written by cmake/EmbedOverlayHeaders.cmake from the source tree.
#include \"runtime/selfheal/overlay_headers.h\"

namespace kelvarune {

namespace {

${arrays}
constexpr OverlayHeaderFile kFiles[] = {
${rows}};

}  // namespace

const OverlayHeaderFile* overlay_header_files(size_t* count) {
    *count = sizeof kFiles / sizeof kFiles[0];
    return kFiles;
}

}  // namespace kelvarune
")
