# Gives a Windows executable its icon, manifest (long paths, DPI awareness, common controls,
# supported Windows versions) and version information.
set(_corvanel_windows_dir "${CMAKE_CURRENT_LIST_DIR}/../app/windows")
get_filename_component(_corvanel_windows_dir "${_corvanel_windows_dir}" ABSOLUTE)

function(corvanel_add_windows_resources target description)
    set(CORVANEL_RC_NAME "${target}")
    set(CORVANEL_RC_DESCRIPTION "${description}")
    set(CORVANEL_RC_ICON "${PROJECT_SOURCE_DIR}/assets/icons/app_icon.ico")
    if(PROJECT_VERSION_PATCH)
        set(CORVANEL_VERSION_PATCH "${PROJECT_VERSION_PATCH}")
    else()
        set(CORVANEL_VERSION_PATCH 0)
    endif()
    if(MSVC)
        # The MSVC tool chain merges a .manifest source into the executable itself.
        set(CORVANEL_RC_MANIFEST_LINE "")
        target_sources(${target} PRIVATE "${_corvanel_windows_dir}/corvanel.manifest")
    else()
        set(CORVANEL_RC_MANIFEST_LINE "1 24 \"${_corvanel_windows_dir}/corvanel.manifest\"")
    endif()
    set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc")
    configure_file("${_corvanel_windows_dir}/corvanel.rc.in" "${rc}" @ONLY)
    target_sources(${target} PRIVATE "${rc}")
    set_property(SOURCE "${rc}" APPEND PROPERTY OBJECT_DEPENDS
        "${CORVANEL_RC_ICON}" "${_corvanel_windows_dir}/corvanel.manifest")
endfunction()
