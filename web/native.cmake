# The native helper of the browser tests (web/test/): vorn-ask on the
# headless host, for the screens and request files the pages must match.
add_executable(web_reference tests/web/web_reference.cpp)
warnings(web_reference)
target_link_libraries(web_reference PRIVATE request host_headless)
