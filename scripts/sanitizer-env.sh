# Sourced by the test command and by the leak-check self-test: the sanitizer settings every test
# process runs with. $root is the source tree.
# intercept_tls_get_addr=0: the leak checker's own record of threads' dynamic TLS blocks misreads a
# block that happens to start 16 bytes into a page (it takes it for an old glibc's header), and its
# scan at exit then crashes on that bogus range ("Tracer caught signal 11"), whichever test ran. The
# blocks stay reachable through each thread's own TLS, which is still scanned.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
