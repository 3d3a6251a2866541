# diff_bench: time and peak memory of the dry run's diffs on big generated files (scripts/bench).
add_executable(diff_bench ${CMAKE_CURRENT_LIST_DIR}/diff_bench.cpp)
target_link_libraries(diff_bench PRIVATE changer_cli)
