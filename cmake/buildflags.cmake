# Debian's hardening flags, as dpkg-buildflags gives them with every hardening feature on
# (_FORTIFY_SOURCE, the stack protector, -z relro and -z now), for the build the package is
# made from. Only flags known to leave the generated arithmetic alone are taken: the results
# must stay the same bits as without them (-ffp-contract=off, no -march, no fast-math). The
# optimisation level and the debug information stay the build type's, so -O and -g are left
# out; any other flag stops the configuration, as it might change the floating-point results.
option(BOIDS_DEBIAN_BUILDFLAGS "Build with Debian's hardening flags from dpkg-buildflags" OFF)
if(NOT BOIDS_DEBIAN_BUILDFLAGS)
  return()
endif()

find_program(BOIDS_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT BOIDS_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "dpkg-buildflags is missing (Debian: dpkg-dev); install it, or configure "
                      "with -DBOIDS_DEBIAN_BUILDFLAGS=OFF to build without Debian's hardening flags")
endif()

set(boids_safe_flags
    "^-D_FORTIFY_SOURCE=[0-9]$" "^-Wdate-time$" "^-Wformat(=[0-9]|-security)?$"
    "^-Werror=format-security$" "^-fstack-protector(-strong|-all)?$" "^-fstack-clash-protection$"
    "^-fcf-protection(=[a-z]+)?$" "^-f(file|debug|macro)-prefix-map=" "^-fPIE$" "^-pie$"
    "^-Wl,-z,(relro|now)$" "^-Wl,-Bsymbolic-functions$" "^-Wl,--as-needed$")
set(BOIDS_DEBIAN_COMPILE_FLAGS)
set(BOIDS_DEBIAN_LINK_FLAGS)
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  # The caller's DEB_BUILD_MAINT_OPTIONS come after, so they can still switch a feature off.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env
            "DEB_BUILD_MAINT_OPTIONS=hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}"
            ${BOIDS_DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE boids_flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(boids_flags UNIX_COMMAND "${boids_flags}")
  foreach(flag IN LISTS boids_flags)
    if(flag MATCHES "^-(O[0-3sgz]?|g[0-9]?)$")
      continue()
    endif()
    set(safe FALSE)
    foreach(pattern IN LISTS boids_safe_flags)
      if(flag MATCHES "${pattern}")
        set(safe TRUE)
      endif()
    endforeach()
    if(NOT safe)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} gives ${flag}, which might change the "
                          "results; leave it out (DEB_BUILD_MAINT_OPTIONS, DEB_${kind}_APPEND) or "
                          "configure with -DBOIDS_DEBIAN_BUILDFLAGS=OFF")
    endif()
    if(kind STREQUAL "LDFLAGS")
      list(APPEND BOIDS_DEBIAN_LINK_FLAGS ${flag})
    else()
      list(APPEND BOIDS_DEBIAN_COMPILE_FLAGS ${flag})
    endif()
  endforeach()
endforeach()
message(STATUS "Debian's build flags: ${BOIDS_DEBIAN_COMPILE_FLAGS}; linking: ${BOIDS_DEBIAN_LINK_FLAGS}")
add_compile_options(${BOIDS_DEBIAN_COMPILE_FLAGS})
add_link_options(${BOIDS_DEBIAN_LINK_FLAGS})
