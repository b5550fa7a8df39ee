# Warnings are errors on both compilers: a warning left standing today hides tomorrow's bug.
add_compile_options(-Wall -Wextra -Werror)
