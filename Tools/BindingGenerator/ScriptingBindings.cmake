# Build rules for scripting bindings and managed assemblies. Both steps are ordinary rules with
# their inputs as dependencies: an unchanged manifest or C# source rebuilds nothing.

find_program(ZANTH_MCS mcs)
if(NOT ZANTH_MCS)
  message(FATAL_ERROR "The C# compiler mcs is missing: install mono-mcs (Tools/install-dependencies.sh)")
endif()

# zanth_generate_bindings(TARGET MANIFESTS m... CPP_FOLDER dir CS_FILE file TABLE_FUNCTION name
#                         OUT_SOURCES variable)
# A target that writes the C++ tables (one source per manifest, "<Name>Bindings.gen.cpp", and the
# area table) and the C# declarations; OUT_SOURCES receives the C++ sources to compile.
#
# zanth_generate_bindings(TARGET MANIFESTS m... CPP_FOLDER dir LIBRARY name INSTALL_FUNCTION name
#                         OUT_SOURCES variable)
# The natives of the areas whose manifest says "natives <LIBRARY>" (one "<Name>Natives.gen.cpp"
# each) and the function that installs them into the bridge; the other manifests are skipped.
function(zanth_generate_bindings target)
  cmake_parse_arguments(ARG "" "CPP_FOLDER;CS_FILE;TABLE_FUNCTION;LIBRARY;INSTALL_FUNCTION;OUT_SOURCES" "MANIFESTS" ${ARGN})
  set(sources "")
  set(selected "")
  foreach(manifest IN LISTS ARG_MANIFESTS)
    file(STRINGS ${manifest} first_line REGEX "^area[ \t]+[0-9]+[ \t]+[A-Za-z0-9_]+$" LIMIT_COUNT 1)
    string(REGEX REPLACE "^area[ \t]+[0-9]+[ \t]+" "" area_name "${first_line}")
    if(area_name STREQUAL "")
      message(FATAL_ERROR "${manifest} has no 'area <number> <Name>' line")
    endif()
    if(ARG_LIBRARY)
      file(STRINGS ${manifest} natives_line REGEX "^natives[ \t]+${ARG_LIBRARY}$" LIMIT_COUNT 1)
      # Which areas are the library's is read here: a manifest edit reconfigures.
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${manifest})
      if(natives_line STREQUAL "")
        continue()
      endif()
      list(APPEND sources ${ARG_CPP_FOLDER}/${area_name}Natives.gen.cpp)
    else()
      list(APPEND sources ${ARG_CPP_FOLDER}/${area_name}Bindings.gen.cpp)
    endif()
    list(APPEND selected ${manifest})
  endforeach()
  set(stamp ${ARG_CPP_FOLDER}/${target}.stamp)
  if(ARG_LIBRARY)
    set(table ${ARG_CPP_FOLDER}/${ARG_INSTALL_FUNCTION}.gen.cpp)
    set(mode_arguments -DLIBRARY=${ARG_LIBRARY} -DINSTALL_FUNCTION=${ARG_INSTALL_FUNCTION})
    set(byproducts ${sources} ${table})
    set(folders ${ARG_CPP_FOLDER})
  else()
    set(table ${ARG_CPP_FOLDER}/${ARG_TABLE_FUNCTION}Table.gen.cpp)
    set(mode_arguments -DCS_FILE=${ARG_CS_FILE} -DTABLE_FUNCTION=${ARG_TABLE_FUNCTION})
    set(byproducts ${sources} ${table} ${ARG_CS_FILE})
    get_filename_component(cs_folder ${ARG_CS_FILE} DIRECTORY)
    set(folders ${ARG_CPP_FOLDER} ${cs_folder})
  endif()
  list(APPEND sources ${table})
  string(JOIN "|" manifest_argument ${selected})
  add_custom_command(OUTPUT ${stamp}
    BYPRODUCTS ${byproducts}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folders}
    COMMAND ${CMAKE_COMMAND} "-DMANIFESTS=${manifest_argument}" -DCPP_FOLDER=${ARG_CPP_FOLDER}
            ${mode_arguments} -DTABLE_FILE=${table} -DSTAMP=${stamp} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/GenerateScriptingBindings.cmake
    DEPENDS ${ARG_MANIFESTS} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/GenerateScriptingBindings.cmake
    COMMENT "Generating the scripting bindings of ${target}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${stamp})
  set(${ARG_OUT_SOURCES} ${sources} PARENT_SCOPE)
endfunction()

# zanth_managed_assembly(OUTPUT SOURCES file... [REFERENCES dll...] [DEPENDS target...] [FLAGS flag...])
# Compiles C# sources into a library assembly with mcs; warnings are errors. FLAGS go to mcs as they
# are (for example -unsafe).
function(zanth_managed_assembly output)
  cmake_parse_arguments(ARG "" "" "SOURCES;REFERENCES;DEPENDS;FLAGS" ${ARGN})
  set(references "")
  foreach(reference IN LISTS ARG_REFERENCES)
    list(APPEND references -r:${reference})
  endforeach()
  get_filename_component(folder ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${ZANTH_MCS} -nologo -target:library -debug- -warnaserror+ ${ARG_FLAGS} -out:${output} ${references} ${ARG_SOURCES}
    DEPENDS ${ARG_SOURCES} ${ARG_REFERENCES} ${ARG_DEPENDS}
    COMMENT "Compiling the managed assembly ${output}"
    VERBATIM)
endfunction()
