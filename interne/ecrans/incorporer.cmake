# Turns the fixed texts of the screens into C++ constants, run at build time:
#   cmake -DSOURCE=<folder of the texts> -DHOTE=<file holding the example host> -DSORTIE=<.cpp> -P incorporer.cmake
# A constant is the join of its files: a .css file goes inside a style
# element, a .js file inside a script element. The last line end of every
# file is dropped so that a text can stop right at an insertion point.

set(constantes
  "enTete=en_tete.html"
  "styleCommun=style_commun.css"
  "ouvertureCarte=ouverture_carte.html"
  "logo=logo.svg"
  "debutConfiguration=configuration_debut.html"
  "finConfiguration=configuration_fin.html,configuration.js,fin_document.html"
  "ouvertureConnexion=connexion.css,ouverture_carte.html"
  "debutConnexion=connexion_debut.html"
  "finConnexion=connexion_fin.html"
  "debutErreur=erreur_debut.html"
  "finErreur=erreur_fin.html,erreur.js,fin_document.html"
)
set(delimiteur "tl_ecrans")

file(READ "${HOTE}" hote)
if(hote STREQUAL "")
  message(FATAL_ERROR "the example host name is empty")
endif()

function(lire_texte fichier sortie)
  file(READ "${SOURCE}/${fichier}" texte)
  string(REGEX REPLACE "\n$" "" texte "${texte}")
  if(fichier MATCHES "\\.css$")
    set(texte "<style>\n${texte}\n</style>")
  elseif(fichier MATCHES "\\.js$")
    set(texte "<script>\n${texte}\n</script>")
  endif()
  set(${sortie} "${texte}" PARENT_SCOPE)
endfunction()

set(code "// Generated at build time from the fixed texts of interne/ecrans: edit those files.\n")
string(APPEND code "#include \"textes.h\"\n\nusing namespace std::string_view_literals;\n\nnamespace ecrans {\n")
foreach(entree IN LISTS constantes)
  string(REPLACE "=" ";" entree "${entree}")
  list(GET entree 0 nom)
  list(GET entree 1 fichiers)
  string(REPLACE "," ";" fichiers "${fichiers}")
  # Joined with string(APPEND): the texts hold semicolons, which a CMake list would split on.
  set(texte "")
  set(separateur "")
  foreach(fichier IN LISTS fichiers)
    lire_texte("${fichier}" morceau)
    string(APPEND texte "${separateur}${morceau}")
    set(separateur "\n")
  endforeach()
  string(REPLACE "@TALVORA_HOTE_EXEMPLE@" "${hote}" texte "${texte}")
  string(FIND "${texte}" ")${delimiteur}\"" fin)
  if(NOT fin EQUAL -1)
    message(FATAL_ERROR "${nom}: the text holds the end of its raw string")
  endif()
  string(APPEND code "\nextern const std::string_view ${nom} = R\"${delimiteur}(${texte})${delimiteur}\"sv;\n")
endforeach()
string(APPEND code "\n}  // namespace ecrans\n")

file(WRITE "${SORTIE}" "${code}")
