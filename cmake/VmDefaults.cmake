# vm_defaults: the one place for the build's defaults. Every library, program, test and
# benchmark links it, so warnings, the Qt string rules and the sanitizer flags are the same
# everywhere.
add_library(vm_defaults INTERFACE)
target_compile_options(vm_defaults INTERFACE -Wall -Wextra $<$<BOOL:${VM_WERROR}>:-Werror>)
target_compile_definitions(vm_defaults INTERFACE
  QT_NO_FOREACH
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_URL_CAST_FROM_STRING
  QT_USE_QSTRINGBUILDER)
if(VM_SANITIZE)
  # -O1 and line tables only: the sanitizer build is there to find faults, and compiles in two
  # thirds of the time of -O2 -g while its reports still name file and line.
  set(vm_sanitize_flags -fsanitize=address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined -O1 -g1)
  target_compile_options(vm_defaults INTERFACE ${vm_sanitize_flags})
  target_link_options(vm_defaults INTERFACE -fsanitize=address,undefined)
endif()
if(VM_BUILD_FUZZ)
  # The fuzz targets link the program's own libraries (fuzz/CMakeLists.txt): those are built
  # with the coverage the fuzzer steers by and the sanitizers it runs under.
  target_compile_options(vm_defaults INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                         -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
endif()
