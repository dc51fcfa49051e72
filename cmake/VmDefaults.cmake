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
  set(vm_sanitize_flags -fsanitize=address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
  target_compile_options(vm_defaults INTERFACE ${vm_sanitize_flags})
  target_link_options(vm_defaults INTERFACE -fsanitize=address,undefined)
endif()
