# Puts a translators' catalog (.po) into a C++ source file as it stands, for
# the lookup to read (texts.cpp): the program carries it and needs no file.
# cmake -DPO=<catalog.po> -DOUT=<file.cpp> -DNAME=<variable> -P embedcatalog.cmake
file(READ "${PO}" text)
string(FIND "${text}" ")norvane_po\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${PO} holds the text that ends its quoting")
endif()
file(WRITE "${OUT}.new"
  "// Made by the build from ${PO}; not to be edited.\n"
  "#include <string_view>\n\n"
  "namespace norvane {\n"
  "extern const std::string_view ${NAME};\n"
  "const std::string_view ${NAME} = R\"norvane_po(${text})norvane_po\";\n"
  "}  // namespace norvane\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
