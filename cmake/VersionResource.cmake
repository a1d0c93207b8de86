# Gives a Windows executable the version resource Explorer's details and
# installers read: the product name and the version of project(), and what
# the file is, in Chinese and English.
# Usage: quenz_version_resource(TARGET ENGLISH CHINESE)
function(quenz_version_resource quenz_target quenz_description_en quenz_description_zh)
    set(quenz_file ${quenz_target}${CMAKE_EXECUTABLE_SUFFIX})
    # Four numbers, the ones project() leaves out as 0.
    set(quenz_version_words ${PROJECT_VERSION_MAJOR})
    foreach(part MINOR PATCH TWEAK)
        if("${PROJECT_VERSION_${part}}" STREQUAL "")
            string(APPEND quenz_version_words ",0")
        else()
            string(APPEND quenz_version_words ",${PROJECT_VERSION_${part}}")
        endif()
    endforeach()
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${quenz_target}-version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionResource.rc.in ${rc} @ONLY)
    target_sources(${quenz_target} PRIVATE ${rc})
endfunction()

# The manifest of an executable that has none of its own (cmake/Program.manifest).
function(quenz_program_manifest quenz_target)
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${quenz_target}-manifest.rc)
    file(WRITE ${rc} "1 24 \"${PROJECT_SOURCE_DIR}/cmake/Program.manifest\"\n")
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS
                                ${PROJECT_SOURCE_DIR}/cmake/Program.manifest)
    target_sources(${quenz_target} PRIVATE ${rc})
endfunction()
