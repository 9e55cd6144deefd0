# CLI11 and nlohmann-json are header-only: the cross build reaches them through a folder of
# links to their own include folders, so that nothing else of /usr/include comes along.
set(VANTREL_HEADER_ONLY_DIR ${PROJECT_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${VANTREL_HEADER_ONLY_DIR})
foreach(package IN ITEMS CLI nlohmann)
  if(NOT EXISTS /usr/include/${package})
    message(FATAL_ERROR "/usr/include/${package} is missing: run scripts/install-deps.sh")
  endif()
  file(CREATE_LINK /usr/include/${package} ${VANTREL_HEADER_ONLY_DIR}/${package} SYMBOLIC)
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${VANTREL_HEADER_ONLY_DIR})
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${VANTREL_HEADER_ONLY_DIR})
