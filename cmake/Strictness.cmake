# One strictness target that every target links.
add_library(quillaro_strict INTERFACE)
target_compile_features(quillaro_strict INTERFACE cxx_std_20)
target_compile_options(quillaro_strict INTERFACE
  -Wall -Wextra -pedantic -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual)
target_compile_definitions(quillaro_strict INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_USE_QSTRINGBUILDER
  QT_DISABLE_DEPRECATED_BEFORE=0x060400
  QUILLARO_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  QUILLARO_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  QUILLARO_VERSION_PATCH=${PROJECT_VERSION_PATCH})

# A warning fails the build of the project's own code where the project asks for it: CI and
# scripts/test.sh turn this on. Off in a plain build, so that a user's or a packager's other
# compiler, flags or build type cannot stop it. Qt's headers come in through imported targets,
# as system headers, so their warnings never count.
option(QUILLARO_WERROR "Fail the build on a warning in the project's code" OFF)
if(QUILLARO_WERROR)
  target_compile_options(quillaro_strict INTERFACE -Werror)
endif()
