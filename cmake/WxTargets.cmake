# Imported targets for the toolkit, split the way the libraries are: wx::base (base, xml,
# net; built with wxUSE_GUI=0 so that nothing below the GUI seam can include a GUI
# header) and wx::gui (core, adv, html, gl).
find_program(WX_CONFIG wx-config REQUIRED)

function(qv_wx_target name cxx_components lib_components)
  execute_process(COMMAND ${WX_CONFIG} --cxxflags ${cxx_components}
                  OUTPUT_VARIABLE cflags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${WX_CONFIG} --libs ${lib_components}
                  OUTPUT_VARIABLE libs OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(cflags UNIX_COMMAND "${cflags}")
  separate_arguments(libs UNIX_COMMAND "${libs}")
  set(incs)
  set(defs)
  set(opts)
  foreach(f ${cflags})
    if(f MATCHES "^-I(.*)")
      list(APPEND incs "${CMAKE_MATCH_1}")
    elseif(f STREQUAL "-DwxUSE_GUI=0")
      # A target that also links wx::gui (property QV_WX_GUI set) must see the GUI headers,
      # so the base's "no GUI" switch applies to every other consumer only.
      list(APPEND defs "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:QV_WX_GUI>>>:wxUSE_GUI=0>")
    elseif(f MATCHES "^-D(.*)")
      list(APPEND defs "${CMAKE_MATCH_1}")
    else()
      list(APPEND opts "${f}")
    endif()
  endforeach()
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${incs}"
    INTERFACE_COMPILE_DEFINITIONS "${defs}"
    INTERFACE_COMPILE_OPTIONS "${opts}"
    INTERFACE_LINK_LIBRARIES "${libs}")
endfunction()

qv_wx_target(wx_base "base" "base,xml,net")
qv_wx_target(wx_gui "core,adv,html,gl" "core,adv,html,gl,base,xml,net")
add_library(wx::base ALIAS wx_base)
add_library(wx::gui ALIAS wx_gui)
