<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE xsl:stylesheet [
  <!ENTITY catts "@id|@class|@title|@xml:lang">
  <!ENTITY cncatts "@id|@title|@xml:lang">
]>
<!-- DTBook of any version, in any namespace or none, to XHTML 1.0: elements are matched
     by their local names. Element ids are kept so that synchronisation references
     resolve; DTBook structures become div and span elements whose class names the
     element. -->
<xsl:stylesheet version="1.0"
    xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:out="http://www.w3.org/1999/XSL/Transform"
    xmlns:m="http://www.w3.org/1998/Math/MathML"
    xmlns="http://www.w3.org/1999/xhtml"
    exclude-result-prefixes="m out">

  <xsl:strip-space elements="*"/>
  <xsl:preserve-space elements="code samp "/>

  <xsl:output method="xml" encoding="utf-8" indent="yes"
      doctype-public="-//W3C//DTD XHTML 1.0 Strict//EN"
      doctype-system="http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd"/>

  <!-- Structure and head -->

  <xsl:template match="*[local-name()='dtbook']" name="root">
    <html>
      <xsl:copy-of select="@xml:lang|@dir"/>
      <xsl:apply-templates/>
    </html>
  </xsl:template>

  <xsl:template match="*[local-name()='dtbook3']">
    <xsl:call-template name="root"/>
  </xsl:template>

  <xsl:template match="*[local-name()='head']">
    <head>
      <title>
        <xsl:choose>
          <xsl:when test="*[local-name()='meta'][@name='dc:title']">
            <xsl:value-of select="*[local-name()='meta'][@name='dc:title']/@content"/>
          </xsl:when>
          <xsl:otherwise>
            <xsl:value-of select="*[local-name()='title']"/>
          </xsl:otherwise>
        </xsl:choose>
      </title>
      <base href=""/>
      <xsl:apply-templates/>
    </head>
  </xsl:template>

  <xsl:template match="*[local-name()='meta']">
    <meta><xsl:copy-of select="@*"/></meta>
  </xsl:template>

  <xsl:template match="*[local-name()='link']">
    <link><xsl:copy-of select="@*"/></link>
  </xsl:template>

  <!-- The head's title went into the page title; nothing else of the head is shown. -->
  <xsl:template match="*[local-name()='head']/*" priority="0"/>
  <xsl:template match="*[local-name()='head']/*[local-name()='title' or local-name()='author']" priority="1"/>

  <xsl:template match="*[local-name()='book']">
    <body><xsl:copy-of select="@id"/><xsl:apply-templates/></body>
  </xsl:template>

  <!-- Block structures -->

  <xsl:template match="*[local-name()='frontmatter' or local-name()='level1' or local-name()='level2'
                         or local-name()='level3' or local-name()='level4' or local-name()='level5'
                         or local-name()='level6' or local-name()='level' or local-name()='address'
                         or local-name()='bridgehead' or local-name()='levelhd']">
    <div class="{local-name()}"><xsl:copy-of select="&cncatts;"/><xsl:apply-templates/></div>
  </xsl:template>

  <xsl:template match="*[local-name()='imggroup' or local-name()='note' or local-name()='hd'
                         or local-name()='poem' or local-name()='linegroup' or local-name()='line'
                         or local-name()='prodnote' or local-name()='sidebar']">
    <div class="{local-name()}"><xsl:copy-of select="&catts;"/><xsl:apply-templates/></div>
  </xsl:template>

  <xsl:template match="*[local-name()='bodymatter' or local-name()='rearmatter' or local-name()='byline'
                         or local-name()='dateline' or local-name()='doctitle' or local-name()='docauthor'
                         or local-name()='epigraph' or local-name()='annotation' or local-name()='author']">
    <div class="{local-name()}"><xsl:copy-of select="@id"/><xsl:apply-templates/></div>
  </xsl:template>

  <xsl:template match="*[local-name()='div']">
    <div><xsl:copy-of select="&catts;"/><xsl:apply-templates/></div>
  </xsl:template>

  <xsl:template match="*[local-name()='blockquote']/*[local-name()='pagenum']" priority="1">
    <div class="dummy"><xsl:call-template name="pagenum"/></div>
  </xsl:template>

  <!-- Inline structures -->

  <xsl:template match="*[local-name()='pagenum']" name="pagenum">
    <span class="pagenum"><xsl:copy-of select="&cncatts;"/><xsl:apply-templates/></span>
  </xsl:template>

  <xsl:template match="*[local-name()='lic']">
    <span class="lic"><xsl:copy-of select="&cncatts;"/><xsl:apply-templates/></span>
  </xsl:template>

  <xsl:template match="*[local-name()='linenum']">
    <span class="linenum"><xsl:copy-of select="&catts;"/><xsl:apply-templates/></span>
  </xsl:template>

  <xsl:template match="*[local-name()='sent']">
    <span class="sentence"><xsl:copy-of select="&cncatts;"/><xsl:apply-templates/></span>
  </xsl:template>

  <xsl:template match="*[local-name()='w']">
    <span class="word"><xsl:copy-of select="@id"/><xsl:apply-templates/></span>
  </xsl:template>

  <xsl:template match="*[local-name()='dfn']">
    <span class="definition"><xsl:copy-of select="@id"/><xsl:apply-templates/></span>
  </xsl:template>

  <xsl:template match="*[local-name()='a'][not(@href)]">
    <span class="anchor"><xsl:copy-of select="@id"/><xsl:apply-templates/></span>
  </xsl:template>

  <xsl:template match="*[local-name()='cite']/*[local-name()='title']" priority="1">
    <span class="title"><xsl:copy-of select="@id"/><xsl:apply-templates/></span>
  </xsl:template>

  <xsl:template match="*[local-name()='poem']/*[local-name()='title']" priority="1">
    <p class="title"><xsl:copy-of select="@id"/><xsl:apply-templates/></p>
  </xsl:template>

  <!-- A title elsewhere keeps its text. -->
  <xsl:template match="*[local-name()='title']">
    <span class="title"><xsl:copy-of select="&cncatts;"/><xsl:apply-templates/></span>
  </xsl:template>

  <!-- Elements of the same name -->

  <xsl:template match="*[local-name()='p' or local-name()='span' or local-name()='h1' or local-name()='h2'
                         or local-name()='h3' or local-name()='h4' or local-name()='h5' or local-name()='h6'
                         or local-name()='blockquote' or local-name()='li' or local-name()='dl'
                         or local-name()='dt' or local-name()='dd' or local-name()='table'
                         or local-name()='tbody' or local-name()='thead' or local-name()='tfoot'
                         or local-name()='caption' or local-name()='colgroup' or local-name()='col'
                         or local-name()='cite' or local-name()='code' or local-name()='kbd'
                         or local-name()='q' or local-name()='samp' or local-name()='em'
                         or local-name()='strong' or local-name()='abbr' or local-name()='acronym'
                         or local-name()='sup' or local-name()='sub']">
    <xsl:element name="{local-name()}" namespace="http://www.w3.org/1999/xhtml">
      <xsl:copy-of select="&catts;"/>
      <xsl:apply-templates/>
    </xsl:element>
  </xsl:template>

  <xsl:template match="*[local-name()='tr' or local-name()='th' or local-name()='td']">
    <xsl:element name="{local-name()}" namespace="http://www.w3.org/1999/xhtml">
      <xsl:copy-of select="&catts;|@rowspan|@colspan"/>
      <xsl:apply-templates/>
    </xsl:element>
  </xsl:template>

  <xsl:template match="*[local-name()='bdo']">
    <bdo><xsl:copy-of select="@*"/><xsl:apply-templates/></bdo>
  </xsl:template>

  <xsl:template match="*[local-name()='br']">
    <br/>
  </xsl:template>

  <xsl:template match="*[local-name()='a'][@href]">
    <a><xsl:copy-of select="&catts;|@href"/><xsl:apply-templates/></a>
  </xsl:template>

  <xsl:template match="*[local-name()='img']">
    <img><xsl:copy-of select="&catts;|@src|@alt|@longdesc|@height|@width"/></img>
  </xsl:template>

  <xsl:template match="*[local-name()='covertitle']">
    <p><xsl:copy-of select="&catts;"/><xsl:apply-templates/></p>
  </xsl:template>

  <xsl:template match="*[local-name()='imggroup']/*[local-name()='caption']" priority="1">
    <p class="caption"><xsl:copy-of select="&catts;"/><xsl:apply-templates/></p>
  </xsl:template>

  <!-- References -->

  <xsl:template match="*[local-name()='noteref']">
    <span class="noteref"><xsl:copy-of select="@id"/><a href="{@idref}"><xsl:apply-templates/></a></span>
  </xsl:template>

  <xsl:template match="*[local-name()='annoref']">
    <span class="annoref"><xsl:copy-of select="@id"/><xsl:apply-templates/></span>
  </xsl:template>

  <!-- Lists -->

  <xsl:template match="*[local-name()='list']">
    <xsl:choose>
      <xsl:when test="@type = 'ol'">
        <ol><xsl:copy-of select="&catts;"/><xsl:apply-templates/></ol>
      </xsl:when>
      <xsl:when test="@type = 'pl'">
        <ul class="plain"><xsl:copy-of select="&catts;"/><xsl:apply-templates/></ul>
      </xsl:when>
      <xsl:otherwise>
        <ul><xsl:copy-of select="&catts;"/><xsl:apply-templates/></ul>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template match="*[local-name()='list']/*[local-name()='hd']" priority="1">
    <li class="hd"><xsl:copy-of select="&catts;"/><xsl:apply-templates/></li>
  </xsl:template>

  <xsl:template match="*[local-name()='list']/*[local-name()='pagenum']" priority="1">
    <li><xsl:call-template name="pagenum"/></li>
  </xsl:template>

  <!-- Everything else -->

  <!-- MathML is shown by the view as it stands. -->
  <xsl:template match="m:*" priority="2">
    <xsl:copy-of select="."/>
  </xsl:template>

  <!-- Elements no rule names keep their content: inline where they stand in running
       text, else as a block. -->
  <xsl:template match="*" priority="-1">
    <xsl:choose>
      <xsl:when test="../text()[normalize-space()]">
        <span class="{local-name()}"><xsl:copy-of select="&catts;"/><xsl:apply-templates/></span>
      </xsl:when>
      <xsl:otherwise>
        <div class="{local-name()}"><xsl:copy-of select="&catts;"/><xsl:apply-templates/></div>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

</xsl:stylesheet>
