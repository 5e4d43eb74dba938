# tovrane_add_mount_namespace_test(<name> <test target> <gtest filter>): a CTest entry, labelled
# `mounts`, that runs the suites of `filter` in a private user and mount namespace (unshare -rm),
# where they may mount and unmount file systems without privileges. Where the machine refuses such
# a namespace the entry is skipped with a message.
function(tovrane_add_mount_namespace_test name target filter)
  add_test(NAME ${name}
    COMMAND sh -c "unshare -rm true 2>/dev/null || { echo 'unshare -rm is refused here: mount tests skipped'; exit 77; }; exec unshare -rm \"$0\" \"$@\""
      "$<TARGET_FILE:${target}>" "--gtest_filter=${filter}")
  set_tests_properties(${name} PROPERTIES
    LABELS mounts
    SKIP_RETURN_CODE 77
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TOVRANE_TEST_MOUNT_NAMESPACE=1;${TOVRANE_TEST_ENVIRONMENT};${TOVRANE_TEST_ORDER_ENVIRONMENT}")
endfunction()
