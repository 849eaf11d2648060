# The Windows download: a zip that unpacks into velmirto-VERSION/, with the
# stripped velmirto.exe, LEGGIMI.txt and the notices. Only this component
# goes in, not the manual page and the bin/ of the other install rules.
# The texts get Windows' line ends; the Italian ones start with the UTF-8
# byte order mark, by which Notepad knows their encoding.
set(VELMIRTO_CARTELLA_ZIP velmirto-${PROJECT_VERSION})
# The page, when the zip carries it, is named in LEGGIMI.txt.
set(VELMIRTO_LEGGIMI_PAGINA "")
set(VELMIRTO_AVVISI_PAGINA "")
if(VELMIRTO_PAGINA)
  string(CONCAT VELMIRTO_AVVISI_PAGINA
    "\r\nvelmirto.html porta con sé xterm.js, il terminale della pagina: i suoi\r\n"
    "avvisi, con la licenza MIT, sono alla fine di quel file.\r\n")
  string(CONCAT VELMIRTO_LEGGIMI_PAGINA
    "La pagina web\r\n"
    "-------------\r\n"
    "Nella stessa cartella, velmirto.html è lo stesso programma in una pagina\r\n"
    "web: si apre con un doppio clic in qualsiasi browser, senza connessione.\r\n"
    "Accanto al terminale mostra la memoria del programma e, con \"Passo\r\n"
    "passo\", lo esegue una riga alla volta. Il pulsante \"Guida\" della\r\n"
    "pagina spiega come usarla in classe.\r\n\r\n")
endif()
foreach(testo windows/LEGGIMI.txt windows/AVVISI.txt LICENSE)
  get_filename_component(nome ${testo} NAME_WE)
  configure_file(${PROJECT_SOURCE_DIR}/${testo}
                 ${PROJECT_BINARY_DIR}/zip/${nome}.txt @ONLY NEWLINE_STYLE CRLF)
endforeach()
install(TARGETS velmirto RUNTIME DESTINATION ${VELMIRTO_CARTELLA_ZIP}
        COMPONENT windows)
if(VELMIRTO_PAGINA)
  install(FILES ${VELMIRTO_PAGINA} DESTINATION ${VELMIRTO_CARTELLA_ZIP} COMPONENT windows)
endif()
install(FILES ${PROJECT_BINARY_DIR}/zip/LEGGIMI.txt
              ${PROJECT_BINARY_DIR}/zip/AVVISI.txt
              ${PROJECT_BINARY_DIR}/zip/LICENSE.txt
        DESTINATION ${VELMIRTO_CARTELLA_ZIP} COMPONENT windows)
set(CPACK_GENERATOR ZIP)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};windows;/")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_STRIP_FILES ON)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CPACK_PACKAGE_FILE_NAME velmirto-${PROJECT_VERSION}-win64)
else()
  set(CPACK_PACKAGE_FILE_NAME velmirto-${PROJECT_VERSION}-win32)
endif()
