# Finds the navigation libraries of librecast-dev, which ships neither pkg-config nor CMake
# files: the headers in <prefix>/include/recastnavigation and one shared library per part.
#
# Imported targets: Recast::Recast, Recast::Detour, Recast::DetourCrowd,
# Recast::DetourTileCache, Recast::DebugUtils (each with the include directory).
# Result variables: Recast_FOUND, Recast_INCLUDE_DIR.

find_path(Recast_INCLUDE_DIR NAMES Recast.h PATH_SUFFIXES recastnavigation)

set(_recast_parts Recast Detour DetourCrowd DetourTileCache DebugUtils)
set(_recast_libs "")
foreach(_part IN LISTS _recast_parts)
  find_library(Recast_${_part}_LIBRARY NAMES ${_part})
  list(APPEND _recast_libs Recast_${_part}_LIBRARY)
endforeach()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Recast REQUIRED_VARS Recast_INCLUDE_DIR ${_recast_libs})

if(Recast_FOUND)
  foreach(_part IN LISTS _recast_parts)
    if(NOT TARGET Recast::${_part})
      add_library(Recast::${_part} UNKNOWN IMPORTED)
      set_target_properties(Recast::${_part} PROPERTIES
        IMPORTED_LOCATION "${Recast_${_part}_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${Recast_INCLUDE_DIR}")
    endif()
  endforeach()
  # The tile cache builds Detour tiles, the crowd walks them, the debug drawing reads both.
  set_property(TARGET Recast::DetourCrowd APPEND PROPERTY INTERFACE_LINK_LIBRARIES Recast::Detour)
  set_property(TARGET Recast::DetourTileCache APPEND PROPERTY INTERFACE_LINK_LIBRARIES Recast::Detour)
  set_property(TARGET Recast::DebugUtils APPEND PROPERTY INTERFACE_LINK_LIBRARIES Recast::Recast Recast::Detour Recast::DetourTileCache)
endif()
mark_as_advanced(Recast_INCLUDE_DIR)
foreach(_part IN LISTS _recast_parts)
  mark_as_advanced(Recast_${_part}_LIBRARY)
endforeach()
