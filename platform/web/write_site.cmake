# Finishes the site folder once every other file is in it:
# - index.html from the page's source, told the size of each file it loads (its progress has the
#   whole total from the start);
# - the service worker from its template, its cache named after a hash of every file of the site;
# - any other file (left by an older build) removed, so the folder holds exactly the site.
# cmake -DSITE_DIR=... "-DSITE_FILES=a;b;..." "-DLOADED_FILES=..." -DPAGE=... -DWORKER_TEMPLATE=...
#       -DWORKER=name -P write_site.cmake
cmake_minimum_required(VERSION 3.25)

set(SITE_FILE_SIZES "")
foreach(name IN LISTS LOADED_FILES)
  file(SIZE ${SITE_DIR}/${name} size)
  string(APPEND SITE_FILE_SIZES " ${name} ${size}")
endforeach()
string(STRIP "${SITE_FILE_SIZES}" SITE_FILE_SIZES)
configure_file(${PAGE} ${SITE_DIR}/index.html @ONLY)

set(VERSION_TEXT "")
foreach(name IN LISTS SITE_FILES)
  file(SHA256 ${SITE_DIR}/${name} digest)
  string(APPEND VERSION_TEXT "${name} ${digest}\n")
endforeach()
string(SHA256 version "${VERSION_TEXT}")
string(SUBSTRING ${version} 0 16 SITE_VERSION)
set(kept ${SITE_FILES} ${WORKER})
list(JOIN SITE_FILES " " SITE_FILES)
configure_file(${WORKER_TEMPLATE} ${SITE_DIR}/${WORKER} @ONLY)

file(GLOB present RELATIVE ${SITE_DIR} ${SITE_DIR}/*)
foreach(name IN LISTS present)
  if(NOT name IN_LIST kept)
    file(REMOVE_RECURSE ${SITE_DIR}/${name})
  endif()
endforeach()
