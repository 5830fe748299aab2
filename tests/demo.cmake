# The demo tunes, played on a fake clock.
velkaro_add_test(demo_tests tests/demo/demo_tunes_test.cpp LIBS velkaro_fakes)
