# The Debian package made from this build directory and checked by
# scripts/package-deb.sh: its files, validators, dependencies and lintian.
# cpack stages the whole install beside its output, so the output goes to a
# scratch folder rather than into the build directory. A sanitized program
# is no program to ship.
if(NOT WIN32 AND NOT VELKARO_SANITIZE AND TARGET velkaro)
  add_test(NAME package_deb
    COMMAND sh -c "
      out=$(mktemp -d) || exit 1
      trap 'rm -rf \"$out\"' EXIT
      \"$1\" \"$2\" \"$out\"
    " package_deb ${CMAKE_SOURCE_DIR}/scripts/package-deb.sh ${CMAKE_BINARY_DIR})
  # About ten seconds in a built directory; more when cpack's make has
  # something stale to rebuild first. It starts the unpacked program on the
  # run's display and presses Esc there.
  set_tests_properties(package_deb PROPERTIES TIMEOUT 300 RESOURCE_LOCK display)
endif()
