# tellaro_real_libraries(target): gives a test or benchmark the paths of the
# real link, cipher and DES libraries (TELLARO_BRAXEL_PATH,
# TELLARO_FENNICK_PATH, TELLARO_ZINDEL_PATH), which it loads as the program
# does, and builds them first.
function(tellaro_real_libraries target)
  target_compile_definitions(${target} PRIVATE
    TELLARO_BRAXEL_PATH="$<TARGET_FILE:braxel>"
    TELLARO_FENNICK_PATH="$<TARGET_FILE:fennick>"
    TELLARO_ZINDEL_PATH="$<TARGET_FILE:zindel>")
  add_dependencies(${target} braxel fennick zindel)
endfunction()
