# Writes OUT, the version of the build: the project version and, in a git work tree,
# the commit. Run at every build; OUT is only rewritten when the text changes, so an
# unchanged commit relinks nothing.
execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
                OUTPUT_VARIABLE commit RESULT_VARIABLE failed
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(failed)
  set(commit "")
endif()
set(text "// Made by cmake/version.cmake at build time.\n#include \"base/version.h\"\n\nnamespace korva {\n\nconst char* const kVersion = \"${VERSION}\";\nconst char* const kCommit = \"${commit}\";\n\n}  // namespace korva\n")
file(WRITE "${OUT}.new" "${text}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.new" "${OUT}")
file(REMOVE "${OUT}.new")
