<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>installer::ui::start_page</name>
    <message>
        <source>Install</source>
        <translation>Instalar</translation>
    </message>
    <message>
        <source>Cloud storage of history and files</source>
        <translation>Armazenamento em nuvem do histórico e dos arquivos</translation>
    </message>
    <message>
        <source>Full sync with mobile</source>
        <translation>Sincronização completa com o celular</translation>
    </message>
</context>
<context>
    <name>installer::ui::progress_page</name>
    <message>
        <source>High-quality videocalls and screen sharing</source>
        <translation>Videochamadas de alta qualidade e compartilhamento de tela</translation>
    </message>
</context>
<context>
    <name>installer::ui::error_page</name>
    <message>
        <source>Houston, we have a problem</source>
        <translation>Houston, temos um problema</translation>
    </message>
    <message>
        <source>Error code: </source>
        <translation>Código de erro: </translation>
    </message>
    <message>
        <source>Write to developer</source>
        <translation>Escrever ao desenvolvedor</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fechar</translation>
    </message>
</context>
<context>
    <name>write_to_uninstall</name>
    <message>
        <source>version</source>
        <translation>versão</translation>
    </message>
</context>
<context>
    <name>product</name>
    <message>
        <source>Zintra Setup</source>
        <translation>Instalação do Zintra</translation>
    </message>
    <message>
        <source>Pelmar Setup</source>
        <translation>Instalação do Pelmar</translation>
    </message>
    <message>
        <source>Corvane Setup</source>
        <translation>Instalação do Corvane</translation>
    </message>
    <message>
        <source>Messenger Setup</source>
        <translation>Instalação do Messenger</translation>
    </message>
    <message>
        <source>Failed to install Zintra</source>
        <translation>Não foi possível instalar o Zintra</translation>
    </message>
    <message>
        <source>Failed to install Pelmar</source>
        <translation>Não foi possível instalar o Pelmar</translation>
    </message>
    <message>
        <source>Failed to install Corvane</source>
        <translation>Não foi possível instalar o Corvane</translation>
    </message>
    <message>
        <source>Failed to install Messenger</source>
        <translation>Não foi possível instalar o Messenger</translation>
    </message>
    <message>
        <source>Zintra for desktop is</source>
        <translation>Zintra para desktop é</translation>
    </message>
    <message>
        <source>Pelmar for desktop is</source>
        <translation>Pelmar para desktop é</translation>
    </message>
    <message>
        <source>Corvane for desktop is</source>
        <translation>Corvane para desktop é</translation>
    </message>
    <message>
        <source>Messenger for desktop is</source>
        <translation>Messenger para desktop é</translation>
    </message>
</context>
</TS>
