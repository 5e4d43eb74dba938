# tovrane_add_network_namespace_test(<name> <label> <test target> <gtest filter>): a CTest entry,
# labelled <label>, that runs the suites of `filter` through tests/support/netns-run: in a private
# user, network and mount namespace with a veth pair of its own, where they may bind real ports,
# broadcast and start daemons without touching the machine's network. Where the machine refuses
# such a namespace the entry is skipped with a message.
function(tovrane_add_network_namespace_test name label target filter)
  add_test(NAME ${name}
    COMMAND "${PROJECT_SOURCE_DIR}/tests/support/netns-run" "$<TARGET_FILE:${target}>" "--gtest_filter=${filter}")
  set_tests_properties(${name} PROPERTIES
    LABELS ${label}
    SKIP_RETURN_CODE 77
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${TOVRANE_TEST_ENVIRONMENT};${TOVRANE_TEST_ORDER_ENVIRONMENT}")
endfunction()
