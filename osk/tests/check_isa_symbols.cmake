# Fails when one of the FFT's instruction-set objects (osk_fft_<ISA>.cpp,
# compiled for that instruction set) defines code that the linker could take
# for another object: a weak function (an inline function or a template
# instance shared with other files, emitted there with the set's
# instructions), an indirect function or a global function besides the
# kernels' entry point. Code taken from it would run on processors without
# the instruction set. Weak data (the type descriptions clang's function-type
# check adds) holds no instructions.
#   cmake -DNM=<nm> -DLIB=<osk library> -DISA=avx2|avx512 -P check_isa_symbols.cmake
# nm comes with binutils (deps/debian-packages.txt).
if(NOT NM OR NOT EXISTS "${NM}")
  message(FATAL_ERROR "no nm to list the symbols of ${LIB} (NM is '${NM}'): install binutils")
endif()
if(NOT ISA MATCHES "^(avx2|avx512)$")
  message(FATAL_ERROR "ISA is '${ISA}', not avx2 or avx512")
endif()
execute_process(COMMAND ${NM} -A --defined-only ${LIB}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIB}: ${err}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(seen FALSE)
set(shared "")
foreach(line IN LISTS lines)
  if(line MATCHES ":osk_fft_${ISA}\\.cpp\\.o: *[0-9a-fA-F]* ([A-Za-z]) (.+)$")
    set(seen TRUE)
    set(type "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    if(type MATCHES "^[Wwi]$" OR (type STREQUAL "T" AND NOT name MATCHES "${ISA}_kernels"))
      string(APPEND shared "  ${type} ${name}\n")
    endif()
  endif()
endforeach()
if(NOT seen)
  message(FATAL_ERROR "no symbols of osk_fft_${ISA}.cpp.o in ${LIB}")
endif()
if(shared)
  message(FATAL_ERROR "osk_fft_${ISA}.cpp.o defines code other objects may link to:\n${shared}")
endif()
message(STATUS "osk_fft_${ISA}.cpp.o defines only its own entry point")
