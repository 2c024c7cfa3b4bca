# Writes the site folder's service worker from its template, its cache named after a hash of every
# file the site holds, and removes any other file from the folder (left by an older build), so the
# folder holds exactly the site.
# cmake -DSITE_DIR=... -DSITE_FILES="a;b;..." -DTEMPLATE=... -DWORKER=name -P write_service_worker.cmake
cmake_minimum_required(VERSION 3.25)
set(VERSION_TEXT "")
foreach(name IN LISTS SITE_FILES)
  file(SHA256 ${SITE_DIR}/${name} digest)
  string(APPEND VERSION_TEXT "${name} ${digest}\n")
endforeach()
string(SHA256 version "${VERSION_TEXT}")
string(SUBSTRING ${version} 0 16 SITE_VERSION)
set(kept ${SITE_FILES} ${WORKER})
list(JOIN SITE_FILES " " SITE_FILES)
configure_file(${TEMPLATE} ${SITE_DIR}/${WORKER} @ONLY)

file(GLOB present RELATIVE ${SITE_DIR} ${SITE_DIR}/*)
foreach(name IN LISTS present)
  if(NOT name IN_LIST kept)
    file(REMOVE_RECURSE ${SITE_DIR}/${name})
  endif()
endforeach()
