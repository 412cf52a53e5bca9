# vorlinq_runnable_path(<target> <out-var>): a path that a test can execute to run <target>.
# Natively that is the program itself. In a cross build the test programs run under the
# emulator, but a program they start themselves would be handed to the host kernel, which
# cannot run it; so the path is a small script beside the program that starts it under the
# emulator, with argv[0] kept as the script's path.
function(vorlinq_runnable_path target out_var)
  if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
    set(wrapper "${CMAKE_CURRENT_BINARY_DIR}/${target}.run")
    list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 emulator)
    set(emulator_args "${CMAKE_CROSSCOMPILING_EMULATOR}")
    list(REMOVE_AT emulator_args 0)
    list(JOIN emulator_args " " emulator_args)
    file(GENERATE OUTPUT "${wrapper}"
         CONTENT "#!/bin/sh\nexec \"${emulator}\" -0 \"$0\" ${emulator_args} \"$<TARGET_FILE:${target}>\" \"$@\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(${out_var} "${wrapper}" PARENT_SCOPE)
  else()
    set(${out_var} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
  endif()
endfunction()
