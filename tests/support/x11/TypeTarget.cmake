# The type target: a separate X client whose focused window reports what it receives. Used by the
# X11 tests and the typing benchmark.
if(NOT TARGET velkora_type_target)
  find_package(Qt6 REQUIRED COMPONENTS Gui)
  add_executable(velkora_type_target "${CMAKE_CURRENT_LIST_DIR}/TypeTarget.cpp")
  target_compile_options(velkora_type_target PRIVATE ${VELKORA_WARNINGS})
  target_link_libraries(velkora_type_target PRIVATE Qt6::Gui PkgConfig::VELKORA_X11)
endif()

# The login fields of a Qt Widgets and a GTK program, for typing through an input method.
if(NOT TARGET velkora_field_target)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  add_executable(velkora_field_target "${CMAKE_CURRENT_LIST_DIR}/FieldTarget.cpp")
  target_compile_options(velkora_field_target PRIVATE ${VELKORA_WARNINGS})
  target_link_libraries(velkora_field_target PRIVATE Qt6::Widgets)
endif()

# The program's own main window and card editor, reporting what an input method does in them.
if(NOT TARGET velkora_window_probe AND TARGET velkora_platform_qt)
  add_executable(velkora_window_probe "${CMAKE_CURRENT_LIST_DIR}/WindowProbe.cpp")
  target_include_directories(velkora_window_probe PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
  target_compile_options(velkora_window_probe PRIVATE ${VELKORA_WARNINGS})
  target_link_libraries(velkora_window_probe PRIVATE velkora_platform_qt velkora_platform_sqlite)
endif()
