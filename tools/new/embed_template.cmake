# Writes OUTPUT, a C++ source holding every file below TEMPLATE_DIR (hidden ones too) as bytes,
# so `velde new` needs nothing beside the executable. Run by the build when a file changes.
file(GLOB_RECURSE _files RELATIVE ${TEMPLATE_DIR} LIST_DIRECTORIES false ${TEMPLATE_DIR}/*)
list(SORT _files)
set(_arrays "")
set(_entries "")
set(_n 0)
foreach(_file IN LISTS _files)
  file(READ ${TEMPLATE_DIR}/${_file} _hex HEX)
  string(LENGTH "${_hex}" _length)
  math(EXPR _size "${_length} / 2")
  if(_size EQUAL 0)
    string(APPEND _entries "    {\"${_file}\", {}},\n")
  else()
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
    string(APPEND _arrays "const unsigned char kFile${_n}[] = {${_bytes}};\n")
    string(APPEND _entries "    {\"${_file}\", {reinterpret_cast<const char*>(kFile${_n}), ${_size}}},\n")
  endif()
  math(EXPR _n "${_n} + 1")
endforeach()
file(WRITE ${OUTPUT}.tmp "// Generated from tools/new/template by embed_template.cmake.
#include \"tools/new/new_project.h\"

namespace velde::newproject {

namespace {
${_arrays}}  // namespace

const std::vector<TemplateFile>& TemplateFiles() {
    static const std::vector<TemplateFile> files = {
${_entries}    };
    return files;
}

}  // namespace velde::newproject
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
